# Installing Quillmoor like any Linux desktop program (cmake --install, or the .deb of cpack):
#   <prefix>/lib/quillmoor/      the program folder: everything the build put in <build>/bin (the
#                                executable, tools/ with the adapters, Readme.txt, icons/, ...),
#                                copied whole, so what other parts add there is installed too
#   <prefix>/bin/quillmoor       a relative link to ../lib/quillmoor/quillmoor
#   <prefix>/share/...           desktop entry, icons, AppStream metadata, manual page (data/)
# The program finds its adapters and data from its own executable's folder, so the prefix is free
# (default /usr/local) and may contain blanks. It never writes into these folders.

include(GNUInstallDirs)
set(QM_INSTALL_PROGRAM_DIR lib/quillmoor)

install(DIRECTORY "${QM_BIN_DIR}/" DESTINATION ${QM_INSTALL_PROGRAM_DIR}
        USE_SOURCE_PERMISSIONS
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE
        # The test-mode switch of a developer's build folder must not reach users.
        PATTERN "testing.log" EXCLUDE)

# cmake --install --strip and the package strip the program's binaries (they are copied as files,
# not installed as targets, so CMake would not strip them itself).
install(CODE "set(QM_STRIP [[${CMAKE_STRIP}]])\nset(QM_INSTALL_PROGRAM_DIR [[${QM_INSTALL_PROGRAM_DIR}]])")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/installstrip.cmake)

set(QM_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${QM_LINK_DIR})
file(CREATE_LINK ../${QM_INSTALL_PROGRAM_DIR}/quillmoor ${QM_LINK_DIR}/quillmoor SYMBOLIC)
install(FILES ${QM_LINK_DIR}/quillmoor DESTINATION ${CMAKE_INSTALL_BINDIR})
