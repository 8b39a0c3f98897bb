# Debian's hardening flags for every program, adapter and test built here: fortified libc calls,
# stack protector, position-independent executables, and read-only relocations bound at start-up.
# The sanitizer and fuzz builds bring their own run-time checks: _FORTIFY_SOURCE would hide calls
# from AddressSanitizer's interceptors there, so those builds keep only the link-time part.
option(QM_HARDEN "Build with the distribution's hardening flags" ON)
if(QM_HARDEN)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  if(NOT QM_SANITIZE AND NOT QM_FUZZ)
    # _FORTIFY_SOURCE needs optimisation; a Debug build would only warn that it does nothing.
    add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
