# Install rules. `cmake --install build --prefix P` gives P/bin/qorvel, the manual page in
# P/share/man/man1, the README and licence in P/share/doc/qorvel, the bash completion in
# P/share/bash-completion/completions/qorvel, where bash loads it on demand, and the zsh
# completion in P/share/zsh/site-functions/_qorvel, where zsh looks for P=/usr/local, and the
# fish completion in P/share/fish/vendor_completions.d/qorvel.fish, where fish looks. The
# Debian layout (QORVEL_DEBIAN_LAYOUT, the package preset) compresses the manual page, puts
# the package's copyright and changelog in the documentation folder instead of the licence,
# and the zsh completion in share/zsh/vendor-completions, the folder Debian's zsh keeps for
# packages.
# On Windows the ZIP holds qorvel.exe, the README and the licence side by side.
include(GNUInstallDirs)
option(QORVEL_DEBIAN_LAYOUT "Install as a Debian package lays its files out" OFF)

# bash-completion's own folder when its pkg-config file names one inside the prefix, else
# the place it looks in under every prefix.
set(QORVEL_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(QORVEL_PKG_COMPLETIONS_DIR bash-completion completionsdir)
  if(QORVEL_PKG_COMPLETIONS_DIR)
    cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX ${QORVEL_PKG_COMPLETIONS_DIR} NORMALIZE inside)
    if(inside)
      file(RELATIVE_PATH QORVEL_BASH_COMPLETION_DIR ${CMAKE_INSTALL_PREFIX}
           ${QORVEL_PKG_COMPLETIONS_DIR})
    endif()
  endif()
endif()
set(QORVEL_BASH_COMPLETION_FILE ${CMAKE_INSTALL_PREFIX}/${QORVEL_BASH_COMPLETION_DIR}/qorvel)
if(QORVEL_DEBIAN_LAYOUT)
  set(QORVEL_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(QORVEL_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
set(QORVEL_ZSH_COMPLETION_FILE ${CMAKE_INSTALL_PREFIX}/${QORVEL_ZSH_COMPLETION_DIR}/_qorvel)
set(QORVEL_FISH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
set(QORVEL_FISH_COMPLETION_FILE ${CMAKE_INSTALL_PREFIX}/${QORVEL_FISH_COMPLETION_DIR}/qorvel.fish)

# The manual page carries the version in its header, and the completions' places.
set(QORVEL_MANUAL_PAGE ${PROJECT_BINARY_DIR}/qorvel.1)
configure_file(man/qorvel.1.in ${QORVEL_MANUAL_PAGE} @ONLY)

# Whoever makes the packages names themselves here; the default is plainly no one's address.
set(QORVEL_MAINTAINER "Unset packager - no real address <maintainer-not-set@example.org>"
    CACHE STRING "The packages' maintainer, as Debian and CPack need one: NAME <ADDRESS>")

if(WIN32)
  install(TARGETS qorvel RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  return()
endif()

install(TARGETS qorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES completion/qorvel.bash DESTINATION ${QORVEL_BASH_COMPLETION_DIR} RENAME qorvel)
install(FILES completion/_qorvel DESTINATION ${QORVEL_ZSH_COMPLETION_DIR})
install(FILES completion/qorvel.fish DESTINATION ${QORVEL_FISH_COMPLETION_DIR})
set(QORVEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qorvel)
install(FILES README.md DESTINATION ${QORVEL_DOC_DIR})

if(NOT QORVEL_DEBIAN_LAYOUT)
  install(FILES ${QORVEL_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE DESTINATION ${QORVEL_DOC_DIR})
  return()
endif()

# gzip -9n: best compression and no name or time stamp, so the package builds the same twice.
function(qorvel_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(QORVEL_GZ_DIR ${CMAKE_CURRENT_BINARY_DIR}/compressed)
file(MAKE_DIRECTORY ${QORVEL_GZ_DIR})
qorvel_gzip(${QORVEL_MANUAL_PAGE} ${QORVEL_GZ_DIR}/qorvel.1.gz)
# The changelog and copyright name the maintainer set above.
set(QORVEL_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
set(QORVEL_COPYRIGHT ${PROJECT_BINARY_DIR}/packaging/copyright)
configure_file(packaging/debian/changelog.in ${QORVEL_CHANGELOG} @ONLY)
configure_file(packaging/debian/copyright.in ${QORVEL_COPYRIGHT} @ONLY)
qorvel_gzip(${QORVEL_CHANGELOG} ${QORVEL_GZ_DIR}/changelog.gz)
add_custom_target(qorvel_compressed_docs ALL
  DEPENDS ${QORVEL_GZ_DIR}/qorvel.1.gz ${QORVEL_GZ_DIR}/changelog.gz)

install(FILES ${QORVEL_GZ_DIR}/qorvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QORVEL_COPYRIGHT} ${QORVEL_GZ_DIR}/changelog.gz
        DESTINATION ${QORVEL_DOC_DIR})
