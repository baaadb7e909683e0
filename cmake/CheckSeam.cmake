# Fails when a file of the keyer itself includes a Linux backend: the keyer
# reaches the system only through the interfaces of platform/, and the
# program's entry point hands it the backends.
#   cmake [-DSTAMP=<file touched when all is well>] -P CheckSeam.cmake <files>...
# A quoted include of any linux/ folder counts (a file of platform/ could
# reach the backends as "linux/..."); the system's own <linux/...> headers
# are left to the compiler.
set(include_of_backend
  "^[ \t]*#[ \t]*include[ \t]*(\"([^\"]*/)?linux/|<([^>]*/)?platform/linux/)")
set(offenders)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 0 ${last})
  set(file "${CMAKE_ARGV${i}}")
  if(file MATCHES "\\.(cpp|h)$")
    file(STRINGS "${file}" includes REGEX "${include_of_backend}")
    foreach(line IN LISTS includes)
      list(APPEND offenders "${file}: ${line}")
    endforeach()
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "The keyer includes a Linux backend; it must go through the "
    "interfaces of platform/ and be handed the backend by ui/main.cpp:\n  ${shown}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
