# SPDX-License-Identifier: GPL-3.0-or-later
# A floor's include check: fails, naming the file and line, when one of the
# files includes a header of a floor above it. Each include is found as the
# compiler finds it (a quoted one first beside the file, then from the top
# of the tree), so one that climbs ("../") or is spelled from the file's own
# folder is judged by the file it reaches. Includes of no file of the tree
# (the system's, the build's generated ones) are the floor's own business.
#   cmake -DSOURCE_DIR=<tree> -DFLOOR=<name> -DABOVE=<folder;...> [-DAS=<folder>]
#         [-DSTAMP=<file touched when all is well>] -P CheckSeam.cmake <files>...
# AS puts every file in that folder of the tree, wherever it lies (the
# tests' probes stand for a floor's files so).
set(include_line "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
string(REPLACE ";" "|" above "${ABOVE}")
set(offenders)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 0 ${last})
  set(file "${CMAKE_ARGV${i}}")
  if(NOT file MATCHES "\\.(cpp|h)$")
    continue()
  endif()
  if(AS)
    set(beside ${SOURCE_DIR}/${AS})
  else()
    cmake_path(GET file PARENT_PATH beside)
  endif()
  file(STRINGS "${file}" includes REGEX "${include_line}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "${include_line}.*" "\\1" opening "${line}")
    string(REGEX REPLACE "${include_line}.*" "\\2" path "${line}")
    set(candidates ${SOURCE_DIR}/${path})
    if(opening STREQUAL "\"")
      list(PREPEND candidates ${beside}/${path})
    endif()
    foreach(candidate ${candidates})
      cmake_path(NORMAL_PATH candidate)
      if(EXISTS ${candidate})
        cmake_path(RELATIVE_PATH candidate BASE_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE found)
        if(above AND found MATCHES "^(${above})/")
          list(APPEND offenders "${file}: ${line} (${found})")
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " shown)
  message(FATAL_ERROR "A file of ${FLOOR} includes a header of a floor above it "
    "(${ABOVE}):\n  ${shown}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
