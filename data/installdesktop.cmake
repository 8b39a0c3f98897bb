# Run by cmake --install: installs the desktop entry. Its Exec line names the program by its bare
# name when the prefix's bin folder is on everyone's PATH (/usr, /usr/local), and by its full path
# otherwise, quoted as the desktop entry format asks. Expects QM_DESKTOP_SOURCE and QM_DESKTOP_WORK.
set(qm_prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" qm_prefix "${qm_prefix}")
file(READ "${QM_DESKTOP_SOURCE}" qm_entry)
if(NOT qm_prefix STREQUAL "/usr" AND NOT qm_prefix STREQUAL "/usr/local")
  set(qm_exec "${qm_prefix}/bin/quillmoor")
  # Inside double quotes ", `, $ and \ take a backslash; % is doubled; then the value's own escape
  # doubles every backslash.
  string(REPLACE "\\" "\\\\" qm_exec "${qm_exec}")
  string(REPLACE "\"" "\\\"" qm_exec "${qm_exec}")
  string(REPLACE "`" "\\`" qm_exec "${qm_exec}")
  string(REPLACE "$" "\\$" qm_exec "${qm_exec}")
  string(REPLACE "%" "%%" qm_exec "${qm_exec}")
  if(qm_exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
    set(qm_exec "\"${qm_exec}\"")
  endif()
  string(REPLACE "\\" "\\\\" qm_exec "${qm_exec}")
  string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${qm_exec}" qm_entry "${qm_entry}")
endif()
# One work folder per destination, so installs into several prefixes at once do not mix.
string(MD5 qm_key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(qm_work "${QM_DESKTOP_WORK}/${qm_key}")
file(MAKE_DIRECTORY "${qm_work}")
file(WRITE "${qm_work}/quillmoor.desktop" "${qm_entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${qm_work}/quillmoor.desktop")
