# One static library per layer folder; sources are picked up by glob so that new
# files need no edit here. Executables link layers whole (see tolmir_link_layers),
# because serializable classes register themselves from static initialisers.

# Parsing the standard headers costs most sources more than their own code: each layer
# compiles the ones most of its files use once, as a precompiled header.
option(TOLMIR_PCH_LAYERS "Precompile the common standard headers of each layer" ON)
function(tolmir_precompile_std target)
  if(TOLMIR_PCH_LAYERS)
    target_precompile_headers(${target} PRIVATE <algorithm> <array> <cmath> <cstdint> <functional> <memory>
                              <optional> <span> <stdexcept> <string> <string_view> <utility> <vector>)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
endfunction()

function(tolmir_layer name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  # Sub-folders that are layers of their own are not part of this one.
  get_property(own_dirs GLOBAL PROPERTY TOLMIR_LAYER_DIRS)
  foreach(other IN LISTS own_dirs)
    if(NOT other STREQUAL dir)
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${other}/")
    endif()
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_BINARY_DIR}/generated/empty_${name}.cpp)
    file(WRITE ${stub} "// layer ${name} has no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  tolmir_precompile_std(${name})
  target_link_libraries(${name} PUBLIC ${ARGN})
  # Quoted: a layer without layers under it (platform) must still count as a layer.
  set_property(GLOBAL PROPERTY TOLMIR_DEPS_${name} "${ARGN}")
endfunction()

# Collects a layer and everything under it, lowest last.
function(tolmir_layer_closure out)
  set(result)
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo item)
    if(NOT item IN_LIST result)
      get_property(is_layer GLOBAL PROPERTY TOLMIR_DEPS_${item} SET)
      if(is_layer)
        list(APPEND result ${item})
        get_property(deps GLOBAL PROPERTY TOLMIR_DEPS_${item})
        list(APPEND todo ${deps})
      endif()
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tolmir_link_layers target)
  tolmir_layer_closure(layers ${ARGN})
  foreach(layer IN LISTS layers)
    # One option per layer: CMake drops repeated link options, which left every layer after
    # the first outside --whole-archive (and their static registrations out of the program).
    target_link_options(${target} PRIVATE
      "SHELL:LINKER:--push-state,--whole-archive $<TARGET_FILE:${layer}> LINKER:--pop-state")
    add_dependencies(${target} ${layer})
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# A test executable runs under CTest as a few shards (GoogleTest's own sharding), each a CTest
# test of its own. One process per test case would start the sanitised executable over a
# thousand times, which cost more than the tests themselves; a failure is still named in the
# output of its shard, and a hang ends at the shard's time-out instead of holding the run.
set(TOLMIR_TEST_SHARDS 4 CACHE STRING "Shards per test executable under CTest")
function(tolmir_test_shards target label)
  cmake_parse_arguments(arg "" "SHARDS" "" ${ARGN})
  if(NOT arg_SHARDS)
    set(arg_SHARDS ${TOLMIR_TEST_SHARDS})
  endif()
  math(EXPR last "${arg_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${label}.shard${index} COMMAND ${target})
    # Each shard leaves its results in test-results/, where the end of the run counts the
    # skipped tests and their reasons (scripts/report-skipped.sh).
    set_tests_properties(${label}.shard${index} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${index};GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-results/${label}.shard${index}.xml"
      LABELS "${label}" TIMEOUT 900)
  endforeach()
endfunction()

# Every test file starts by parsing the GoogleTest and GoogleMock headers, which cost more than
# most tests themselves: they are compiled once per build, as a precompiled header that the first
# test executable makes and the others reuse. Their flags differ only in definitions the header does
# not use and in include folders of libraries it does not include, which both compilers accept;
# an executable built with other flags (the toolkit's, which change the system headers' types)
# makes its own (OWN_PCH).
option(TOLMIR_PCH_TESTS "Precompile the test framework headers of the test executables" ON)
function(tolmir_test_executable target)
  cmake_parse_arguments(arg "OWN_PCH" "" "" ${ARGN})
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Without a sanitizer (which brings its own pthread_create), each test executable notes the
  # threads it starts, for scripts/check-tsan-suites.sh; see tests/ThreadStarts.cpp.
  if(NOT TOLMIR_SANITIZE AND NOT TOLMIR_TSAN)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ThreadStarts.cpp)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/ThreadStarts.cpp DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
    target_link_options(${target} PRIVATE LINKER:--export-dynamic-symbol=pthread_create)
  endif()
  if(TOLMIR_PCH_TESTS)
    # Every test executable compiles with -pthread, as those on the pango and glib flags do:
    # g++ refuses a precompiled header made without the _REENTRANT it defines.
    target_compile_options(${target} PRIVATE -pthread)
    get_property(donor GLOBAL PROPERTY TOLMIR_TEST_PCH_DONOR)
    if(donor AND NOT arg_OWN_PCH)
      target_precompile_headers(${target} REUSE_FROM ${donor})
    else()
      target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array> <cmath>
                                <cstdint> <functional> <memory> <optional> <span> <string> <vector>)
      if(NOT arg_OWN_PCH)
        set_property(GLOBAL PROPERTY TOLMIR_TEST_PCH_DONOR ${target})
      endif()
    endif()
    # clang stamps a precompiled header with the times of the headers it holds and refuses it
    # when they differ, which is always the case for one that ccache restores into a fresh clone.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
endfunction()

# tests/<dir>/**/*.cpp become one GoogleTest executable per layer, run by CTest.
function(tolmir_layer_tests name dir)
  cmake_parse_arguments(arg "" "SHARDS" "" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  get_property(own_dirs GLOBAL PROPERTY TOLMIR_LAYER_DIRS)
  foreach(other IN LISTS own_dirs)
    if(NOT other STREQUAL dir)
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/${other}/")
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  tolmir_test_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  tolmir_link_layers(test_${name} ${name})
  tolmir_test_shards(test_${name} ${name} SHARDS ${arg_SHARDS})
endfunction()
