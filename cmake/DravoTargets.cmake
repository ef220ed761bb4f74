# Helpers shared by the sub-folders.

# The word size and machine every plug-in library of this build must have.
math(EXPR DRAVO_WORD_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86_64|AMD64)$")
  set(DRAVO_ELF_MACHINE i386)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(DRAVO_ELF_MACHINE x86-64)
else()
  set(DRAVO_ELF_MACHINE "")
endif()

# dravo_check_exports(<test name> <library file>)
# A test that fails unless the library exports exactly main and VSTPluginMain
# and is an ELF file of this build's word size and machine.
function(dravo_check_exports name library)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} -DNM=${CMAKE_NM} -DWORD_BITS=${DRAVO_WORD_BITS}
            -DMACHINE=${DRAVO_ELF_MACHINE} -P ${CMAKE_SOURCE_DIR}/cmake/CheckExports.cmake)
endfunction()

# dravo_plugin(<target> SOURCES ... LIBS ...)
# A VST 2.4 plug-in library: exports exactly main and VSTPluginMain (a test
# checks it), resolves every symbol at link time.
function(dravo_plugin target)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  # The entry points live outside vst_platform: a static library member that
  # nothing references would not be linked into the plug-in.
  add_library(${target} MODULE ${P_SOURCES} ${CMAKE_SOURCE_DIR}/platform/vst/entry/PluginEntry.cpp)
  target_link_libraries(${target} PRIVATE vst_platform ${P_LIBS})
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/plugin.map)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/plugin.map -Wl,--no-undefined)
  if(DRAVO_TESTS AND NOT DRAVO_CONCURRENCY_ONLY)
    dravo_check_exports(exports_${target} $<TARGET_FILE:${target}>)
  endif()
endfunction()

# dravo_test(<target> SOURCES ... LIBS ... [LABELS ...] [CONCURRENCY])
# A GoogleTest executable registered with CTest. CONCURRENCY marks tests that
# also run under the thread sanitizer; only those are built in that run.
function(dravo_test target)
  cmake_parse_arguments(T "CONCURRENCY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(DRAVO_CONCURRENCY_ONLY AND NOT T_CONCURRENCY)
    return()
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_options(${target} PRIVATE ${DRAVO_TEST_OPTIMIZE})
  set(labels ${T_LABELS})
  if(T_CONCURRENCY)
    list(APPEND labels concurrency)
  endif()
  # Every test sees an empty data folder of the build's own, never a factory
  # bank installed for the user running it.
  set(properties "ENVIRONMENT [==[DRAVO_BUILD_DIR=${CMAKE_BINARY_DIR}]==] \
ENVIRONMENT_MODIFICATION [==[XDG_DATA_HOME=set:${CMAKE_BINARY_DIR}/test-data-home]==]")
  if(labels)
    string(APPEND properties " LABELS [==[${labels}]==]")
  endif()
  dravo_test_groups(${target} "${properties}")
endfunction()

# One CTest entry per GoogleTest suite (long suites in parts of at most
# DRAVO_TEST_GROUP_SIZE cases), listed when the program links, as
# gtest_discover_tests lists its cases (cmake/DravoTestGroups.cmake says why).
# An entry may take the time one case may, and a minute more for each further
# case: a hung case is still stopped, and a suite of slow cases is not.
set(DRAVO_TEST_GROUP_SIZE 12 CACHE STRING "Most GoogleTest cases one CTest entry runs")
set(DRAVO_TEST_CASE_TIMEOUT 600 CACHE STRING "Seconds the CTest entry of a single GoogleTest case may take")
function(dravo_test_groups target properties)
  set(groups ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake)
  # A step of its own, not one after the link: it runs again when the
  # listing's script or the group size changes, not only when the program does.
  add_custom_command(OUTPUT ${groups}
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${target}> -D OUTPUT=${groups}
            -D GROUP_SIZE=${DRAVO_TEST_GROUP_SIZE} -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/DravoTestGroups.cmake
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/cmake/DravoTestGroups.cmake ${CMAKE_BINARY_DIR}/CMakeCache.txt
    COMMENT "Listing the test suites of ${target}"
    VERBATIM)
  add_custom_target(${target}_groups ALL DEPENDS ${groups})
  file(GENERATE OUTPUT ${ctest_file} CONTENT
"if(EXISTS [==[${groups}]==])
  include([==[${groups}]==])
  while(dravo_test_groups)
    list(POP_FRONT dravo_test_groups name filter cases)
    math(EXPR timeout \"${DRAVO_TEST_CASE_TIMEOUT} + 60 * (\${cases} - 1)\")
    add_test(\"\${name}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${filter}\")
    set_tests_properties(\"\${name}\" PROPERTIES WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      TIMEOUT \${timeout} ${properties})
  endwhile()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  set_tests_properties(${target}_NOT_BUILT PROPERTIES ${properties})
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()

# dravo_test_folder(<name> LIBS ...)
# Every tests/<area>/*_test.cpp goes into one executable test_<area>; files
# named *_concurrency_test.cpp go into test_<area>_concurrency, which also runs
# under the thread sanitizer. *_support.cpp files are shared by both.
function(dravo_test_folder name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB conc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_concurrency_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  if(conc)
    list(REMOVE_ITEM all ${conc})
  endif()
  # Xlib's headers define macros (None, Bool, Status, True) that would break
  # the sources after them in a unity batch: the tests that include them compile
  # on their own.
  foreach(f ${all} ${conc})
    file(STRINGS ${f} x11 REGEX "#include [<\"](X11/|tests/platform/gui/Xvfb)" LIMIT_COUNT 1)
    if(x11 OR f MATCHES "_x11_test[.]cpp$")
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  if(all)
    dravo_test(test_${name} SOURCES ${all} ${support} LIBS ${T_LIBS})
  endif()
  if(conc)
    dravo_test(test_${name}_concurrency SOURCES ${conc} ${support} LIBS ${T_LIBS} CONCURRENCY)
  endif()
endfunction()

# dravo_fuzzer(<name> SOURCES ... LIBS ... CORPUS <dir>)
# A libFuzzer target; scripts/test runs each for a bounded time on its corpus.
function(dravo_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  # A fuzz target compiles the readers it drives itself, with the fuzzer's
  # coverage, and links the rest from the libraries: in those libraries the
  # same files must stay objects of their own, or the library's unity batch
  # that holds them would be linked too and define them twice.
  foreach(src ${F_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(dir ${abs} DIRECTORY)
    if(NOT dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      set_source_files_properties(${abs} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY DRAVO_FUZZERS "fuzz_${name}|${F_CORPUS}")
endfunction()

# dravo_benchmark(<name> SOURCES ... LIBS ...)
function(dravo_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
