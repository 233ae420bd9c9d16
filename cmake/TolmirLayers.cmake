# One static library per layer folder; sources are picked up by glob so that new
# files need no edit here. Executables link layers whole (see tolmir_link_layers),
# because serializable classes register themselves from static initialisers.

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
  target_link_libraries(${name} PUBLIC ${ARGN})
  set_property(GLOBAL PROPERTY TOLMIR_DEPS_${name} ${ARGN})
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
    target_link_options(${target} PRIVATE
      "LINKER:--push-state,--whole-archive" "$<TARGET_FILE:${layer}>" "LINKER:--pop-state")
    add_dependencies(${target} ${layer})
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# tests/<dir>/**/*.cpp become one GoogleTest executable per layer, run by CTest.
include(GoogleTest)
function(tolmir_layer_tests name dir)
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
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  tolmir_link_layers(test_${name} ${name})
  # Each GoogleTest case is its own CTest test, so a failure is named and a hang ends at the
  # time-out instead of holding the whole run.
  gtest_discover_tests(test_${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${name}" TIMEOUT 300)
endfunction()
