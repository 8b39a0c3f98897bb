# Run by cmake --install: strips the ELF files of the installed program folder when stripping was
# asked for (cmake --install --strip, CPACK_STRIP_FILES). Links (the adapter names) are left alone.
if(NOT CMAKE_INSTALL_DO_STRIP OR NOT QM_STRIP)
  return()
endif()
file(GLOB_RECURSE qm_installed LIST_DIRECTORIES false
     "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${QM_INSTALL_PROGRAM_DIR}/*")
foreach(f IN LISTS qm_installed)
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${QM_STRIP}" --remove-section=.comment
                            --remove-section=.note "${f}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "Could not strip ${f}")
    endif()
  endif()
endforeach()
