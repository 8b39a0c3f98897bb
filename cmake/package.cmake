# The Debian package (cpack -G DEB, or scripts/package): the installed layout of install.cmake under
# /usr, stripped, with Depends computed from the shared libraries (dpkg-shlibdeps) plus the console
# tools the program drives, which no library link reveals. (Qt's X11 platform plugin and its JPEG and
# GIF readers come with libqt6gui6; a plugin loaded only at run time, such as the SVG reader, would
# have to be named here.)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillmoor developers")
set(CPACK_PACKAGE_CONTACT "${QM_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio and video converter that lives in the tray")
# The extended description, in lines that fit the 80 columns of a Debian description (no ";":
# CMake would read it as a list separator).
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmoor converts clips to another container or to a phone or tablet\n"
    "profile, cuts a part without re-encoding, splits a clip into parts, joins\n"
    "clips, extracts or converts sound tracks, replaces a clip's sound and joins\n"
    "MP3 files. Its tray menu also offers a screen recorder, a maker of videos\n"
    "from the pictures of a folder and a DVD ripper.\n"
    "\n"
    "The work itself is done by ffmpeg, MEncoder, MPlayer and mkvmerge. Quillmoor\n"
    "shows every output as a row of its progress list and never overwrites an\n"
    "earlier result.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# Installed with DESTDIR into the staging folder, so the install scripts see the real prefix (/usr),
# which the desktop entry's Exec line depends on.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QM_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, mencoder, mplayer, mkvtoolnix, lsdvd")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include(CPack)
