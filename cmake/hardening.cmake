# Debian's hardening flags for every program, adapter and test built here: fortified libc calls,
# stack protector, position-independent executables, and relocations read-only and bound at start-up.
# The sanitizer and fuzz builds keep their own flags untouched: AddressSanitizer intercepts the libc
# calls that _FORTIFY_SOURCE would replace with checked ones, and those builds are for finding
# faults, not for shipping.
option(QM_HARDEN "Build with the distribution's hardening flags" ON)
if(QM_HARDEN AND NOT QM_SANITIZE AND NOT QM_FUZZ)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  # _FORTIFY_SOURCE needs optimisation; a Debug build would only warn that it does nothing.
  add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
