# SPDX-License-Identifier: GPL-3.0-or-later
# The program's floors, lowest first, each a library of its own folder's
# CMakeLists.txt that links only the floors below it:
#   keyer_core     core/ with morse/, port/, transmit/, the texts' code
#                  page (text/) and platform/'s interfaces: the keyer
#                  without a window; QtCore only
#   keyer_linux    platform/linux: the Linux backends, and the system
#                  libraries they need (libpulse)
#   keyer_virtual  platform/testing: the virtual platform of the tests
#   keyer          ui/: the window
#   keyer_net      net/: the network keyer of logging programs, on the
#                  core beside the window
#   keyer_daemon   daemon/: the network keyer's requests keyed on the core
#                  and the Linux backends, beside the window
# ui/main.cpp, the program's one place that picks the Linux backends, and
# the tests, tools and benchmarks stand above them all.
#
# A floor's files see the whole tree, so the compiler points at the files
# themselves; what keeps a floor off those above it is its include check,
# a step of its build that fails, naming the file and line, when one of its
# files includes a header of a floor above (cmake/CheckSeam.cmake).
set(MK_FLOORS_ABOVE_ALL tests bench fuzz)
set(MK_ABOVE_keyer_core platform/linux platform/testing ui net daemon ${MK_FLOORS_ABOVE_ALL})
set(MK_ABOVE_keyer_linux platform/testing ui net daemon ${MK_FLOORS_ABOVE_ALL})
set(MK_ABOVE_keyer_virtual platform/linux ui net daemon ${MK_FLOORS_ABOVE_ALL})
set(MK_ABOVE_keyer platform/linux platform/testing net daemon ${MK_FLOORS_ABOVE_ALL})
set(MK_ABOVE_keyer_net platform/linux platform/testing ui daemon ${MK_FLOORS_ABOVE_ALL})
set(MK_ABOVE_keyer_daemon platform/testing ui ${MK_FLOORS_ABOVE_ALL})

# Checks the sources of `target`, a floor, before it compiles, and again
# whenever one of them changes.
function(mk_floor target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(files)
  foreach(src ${sources})
    if(src MATCHES "\\.(cpp|h)$")
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${folder} NORMALIZE)
      list(APPEND files ${src})
    endif()
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.seam)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DFLOOR=${target}
      "-DABOVE=${MK_ABOVE_${target}}" -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckSeam.cmake
      ${files}
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/CheckSeam.cmake
    COMMENT "Checking that ${target} includes no header of a floor above it" VERBATIM)
  add_custom_target(${target}_seam DEPENDS ${stamp})
  add_dependencies(${target} ${target}_seam)
endfunction()
