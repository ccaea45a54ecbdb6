# The Debian package, built by `cpack` in the build folder: kelvra23_<version>_<arch>.deb.
# Included from the top-level CMakeLists.txt after every install rule.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvra23)
set(CPACK_PACKAGE_VENDOR "Kelvra 23 developers")
set(CPACK_PACKAGE_CONTACT "Kelvra 23 developers <kelvra23@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, wrapped as Debian's tools show it (lines under 80 characters).
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvra 23 shows the frames of a grey-scale camera on a serial port as a 3D\n\
relief: a cloud of 128 x 123 points in an OpenGL view, where each pixel's\n\
brightness sets the point's grey level and height. It records live frames,\n\
saves and loads single frames and plays a recorded series as a movie.\n\
\n\
The package also holds kelvra-camsim, a camera simulator on a\n\
pseudo-terminal; kelvra-frame, which converts frame files to and from\n\
standard images; and kelvra-capture, which records frames without a window.")
# The package installs under /usr whatever CMAKE_INSTALL_PREFIX a build folder has.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# RelWithDebInfo binaries carry their debug information; the package does not.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies come from dpkg-shlibdeps on the installed binaries, so they follow
# whatever the programs actually link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to those: the narrow face the window's captions are measured for. A fresh Debian has
# only the wide DejaVu face, in which several captions do not fit their controls.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-extra")
# Qt's Wayland platform plugin: without it a Wayland session runs the viewer through XWayland,
# and one without X11 cannot run it at all.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
