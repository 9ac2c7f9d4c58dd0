# Packages by CPack: the Debian package (the package preset) and the Windows ZIP (the
# package-windows preset). Name, version and description come from project().
set(CPACK_PACKAGE_NAME qorvel)
set(CPACK_PACKAGE_VENDOR "The QORVEL developers")
set(CPACK_PACKAGE_CONTACT ${QORVEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "regroup the polygons of a game-level brush by texture")
# The extended description as Debian shows it: lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "QORVEL is a full-screen console tool for one job. It reads a game-level\n"
  "brush exported as a T3D polygon list, lists the brush's textures (up to\n"
  "eight), splits the polygons into one work file per texture, lets the user\n"
  "put the textures in a new order, and writes the polygon list back grouped\n"
  "by texture, over the original file or into a new one.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

# Debian
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})

# Windows ZIP: qorvel-2.1-win64.zip with its three files at the top.
if(WIN32)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()

include(CPack)
