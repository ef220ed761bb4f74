# cmake -DLIBRARY=<file> -DNM=<nm> -DWORD_BITS=<32|64> [-DMACHINE=<i386|x86-64>] -P CheckExports.cmake
#
# A plug-in library must define exactly main and VSTPluginMain in its dynamic
# symbol table: anything more can clash with the host's or another plug-in's
# symbols. It must also be an ELF file of the configuration's word size (and
# machine), since a host of the other word size cannot load it.
# The reason on one line as it stands (an error message would be re-wrapped),
# then a failing exit.
function(fail text)
  message(NOTICE "FAIL: ${text}")
  message(FATAL_ERROR "export check failed")
endfunction()

foreach(var LIBRARY NM WORD_BITS)
  if(NOT DEFINED ${var})
    fail("CheckExports: ${var} not given")
  endif()
endforeach()

file(READ "${LIBRARY}" header LIMIT 20 HEX)
string(LENGTH "${header}" headerLength)
if(headerLength LESS 40 OR NOT header MATCHES "^7f454c46")
  fail("${LIBRARY}: not an ELF file")
endif()
# e_ident[EI_CLASS] is byte 4; e_machine (little-endian) bytes 18 and 19.
string(SUBSTRING "${header}" 8 2 elfClass)
string(SUBSTRING "${header}" 36 4 elfMachine)
# wanted(<name> <value> <expected hex> <what>): fails unless value is expected.
function(wanted name value expected what)
  if(NOT value STREQUAL expected)
    fail("${LIBRARY}: ELF ${name} ${value}, wanted ${expected} (${what})")
  endif()
endfunction()
set(class_32 01)
set(class_64 02)
wanted(class "${elfClass}" "${class_${WORD_BITS}}" "${WORD_BITS}-bit")
set(machine_i386 0300)
set(machine_x86-64 3e00)
if(MACHINE)
  wanted(machine "${elfMachine}" "${machine_${MACHINE}}" "${MACHINE}")
endif()

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("${NM} failed on ${LIBRARY}: ${errors}")
endif()
# Lines read "<address> <type> <name>".
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT names)
if(NOT names STREQUAL "VSTPluginMain;main")
  string(REPLACE ";" " " found "${names}")
  fail("exports of ${LIBRARY}: wanted exactly main VSTPluginMain, found: ${found}")
endif()
message(STATUS "${LIBRARY}: ${WORD_BITS}-bit ${MACHINE}, exports main VSTPluginMain")
