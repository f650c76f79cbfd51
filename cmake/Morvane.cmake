# Helpers shared by every module's CMakeLists.txt.

set(MORVANE_WARNINGS
    -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wold-style-cast -Wcast-qual -Wformat=2 -Wimplicit-fallthrough -Wmissing-declarations
    -Wundef -Wvla)
# g++ 12 reports impossible overlaps in inlined std::string copies at -O2 and above (a known
# false positive of that release), so -Wrestrict cannot be an error there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND MORVANE_WARNINGS -Wno-restrict)
endif()

function(morvane_warnings target)
  target_compile_options(${target} PRIVATE ${MORVANE_WARNINGS})
endfunction()

# morvane_add_subdirectories(OUT [EXCEPT dir...]): adds, in name order, every directory beside the
# calling CMakeLists.txt that has a CMakeLists.txt of its own, and sets OUT to their names. Where a
# directory stands for one of a kind (a component, its tests, a fuzz target) a new one is found
# without being listed; CMake looks again at each build, so a new directory needs no re-run.
function(morvane_add_subdirectories out)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(GLOB lists CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT lists)
  set(added "")
  foreach(list_file IN LISTS lists)
    get_filename_component(dir "${list_file}" DIRECTORY)
    if(NOT dir IN_LIST ARG_EXCEPT)
      add_subdirectory("${dir}")
      list(APPEND added "${dir}")
    endif()
  endforeach()
  set(${out} "${added}" PARENT_SCOPE)
endfunction()

# morvane_library(NAME SOURCES ... LIBS ...): a static library of the project.
function(morvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  morvane_warnings(${name})
endfunction()

# morvane_test(NAME SOURCES ... LIBS ...): a GoogleTest binary registered with CTest. Tests run
# from the source tree; MORVANE_TESTDATA names tests/testdata and MORVANE_BINARY_DIR the build.
# Each writes its XML report to results/NAME.xml in the build, where scripts/skips.py finds the
# cases that skipped (CTest counts the binary as passed).
function(morvane_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  morvane_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    ENVIRONMENT "MORVANE_TESTDATA=${PROJECT_SOURCE_DIR}/tests/testdata;MORVANE_BINARY_DIR=${PROJECT_BINARY_DIR};GTEST_OUTPUT=xml:${PROJECT_BINARY_DIR}/results/")
endfunction()

# morvane_fuzz(NAME SOURCES ... LIBS ... CORPUS dir): a libFuzzer target with its seed corpus.
function(morvane_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  morvane_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY MORVANE_FUZZ_TARGETS "${name} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS}")
endfunction()

# Writes fuzz-targets.txt (one "binary corpus-dir" line per target) for scripts/fuzz.sh.
function(morvane_write_fuzz_manifest)
  get_property(targets GLOBAL PROPERTY MORVANE_FUZZ_TARGETS)
  set(text "")
  foreach(entry IN LISTS targets)
    string(APPEND text "${entry}\n")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/fuzz-targets.txt" "${text}")
endfunction()

# morvane_bench(NAME SOURCES ... LIBS ...): a Google Benchmark binary.
function(morvane_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  morvane_warnings(${name})
endfunction()
