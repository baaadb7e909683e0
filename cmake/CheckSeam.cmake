# SPDX-License-Identifier: GPL-3.0-or-later
# What the include roots cannot see to: an include that climbs out of a
# file's folder ("../"), or one that names a file beside it rather than
# from a root ("linux/..."), would find its file by the folder the file
# really lives in, behind the build's links (a compiler cache compiles the
# real file). So the core and the window spell every include of their own
# from a root folder of theirs, or as a file the build generates; this
# fails the build, naming the file and line, when one does not.
#   cmake -DROOTS=<folder;...> [-DSTAMP=<file touched when all is well>] -P CheckSeam.cmake <files>...
set(include_line "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
string(REPLACE ";" "|" roots "${ROOTS}")
set(offenders)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 0 ${last})
  set(file "${CMAKE_ARGV${i}}")
  if(file MATCHES "\\.(cpp|h)$")
    file(STRINGS "${file}" includes REGEX "${include_line}")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "${include_line}.*" "\\1" path "${line}")
      string(FIND "${line}" "\"" quote)
      if(path MATCHES "(^|/)\\.\\.(/|$)")
        list(APPEND offenders "${file}: ${line}")
      elseif(quote GREATER -1 AND NOT path MATCHES "^(${roots})/" AND NOT path MATCHES "^ui_[^/]*\\.h$")
        list(APPEND offenders "${file}: ${line}")
      endif()
    endforeach()
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "An include of the core or the window does not start at a root "
    "folder (${roots}) or climbs out of its folder:\n  ${shown}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
