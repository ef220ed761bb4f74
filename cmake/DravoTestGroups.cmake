# cmake -DEXECUTABLE=<test program> -DOUTPUT=<file> -DGROUP_SIZE=<n> -P DravoTestGroups.cmake
# Run after a GoogleTest program links: lists its cases and writes the CTest
# entries it runs as, one per test suite, a suite of more than GROUP_SIZE
# cases split into parts of at most that many (in the program's own order).
#
# One process per suite, not per case: each process loads the program, its
# libraries and a sanitizer's runtime, which in the sanitizer runs cost about
# as much as the cases themselves. A failing case is still named in the
# output (GoogleTest prints it), and CTest's timeout still stops a hung part.
#
# OUTPUT sets dravo_test_groups to a list of entry name, filter, number of
# cases, entry name...; the CTest file of the program's folder adds the tests
# from it.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${rc}):\n${listing}\n${errors}")
endif()

# The listing: a line "Suite." (value-parameterised: "Prefix/Suite."; typed:
# "Suite/0.  # TypeParam = ...") per suite, then "  Case" (or
# "  Case/3  # GetParam() = ...") per case. Values may print anything, so a
# line is split at the first two spaces of a comment, never parsed further.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(line MATCHES "^  ([^ ]+)$")
    if(NOT DEFINED suite)
      message(FATAL_ERROR "${EXECUTABLE}: a case before any suite: ${line}")
    endif()
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

get_filename_component(program "${EXECUTABLE}" NAME_WE)
set(out "# Written by DravoTestGroups.cmake after ${program} linked.\nset(dravo_test_groups\n")
foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} n)
  if(n EQUAL 0)
    continue()
  endif()
  if(n LESS_EQUAL GROUP_SIZE)
    string(APPEND out "  [==[${program}:${suite}]==] [==[${suite}.*]==] ${n}\n")
    continue()
  endif()
  # Parts of nearly equal size, so no part is much longer than another.
  math(EXPR parts "(${n} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
  set(first 0)
  foreach(part RANGE 1 ${parts})
    math(EXPR last "${n} * ${part} / ${parts} - 1")
    set(filter "")
    foreach(i RANGE ${first} ${last})
      list(GET cases_${suite} ${i} c)
      string(APPEND filter "${suite}.${c}:")
    endforeach()
    string(REGEX REPLACE ":$" "" filter "${filter}")
    math(EXPR count "${last} - ${first} + 1")
    string(APPEND out "  [==[${program}:${suite}#${part}]==] [==[${filter}]==] ${count}\n")
    math(EXPR first "${last} + 1")
  endforeach()
endforeach()
string(APPEND out ")\n")
file(WRITE "${OUTPUT}" "${out}")
