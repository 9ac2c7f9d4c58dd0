# Cross build for ARM64 Linux with Debian's cross compiler and the arm64 libraries of a
# multiarch install (dpkg --add-architecture arm64). Linked statically, so the programs run
# under qemu-user without the target's loader and libraries, and tests run through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QORVEL_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QORVEL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QORVEL_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QORVEL_CROSS_TRIPLET})

# Debian's multiarch layout keeps the target's libraries in /usr/lib/aarch64-linux-gnu, where
# the library lookups go by CMAKE_LIBRARY_ARCHITECTURE, beside the headers all architectures
# share in /usr/include. pkg-config reads the target's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${QORVEL_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Static programs: qemu-user can hang a dynamically linked one at its first thread, and a
# static one needs neither the target's loader nor its libraries. QORVEL_LINK_STATIC makes
# the library lookups take archives.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(QORVEL_LINK_STATIC ON)

find_program(QORVEL_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(QORVEL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QORVEL_QEMU_AARCH64})
endif()
