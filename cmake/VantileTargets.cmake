# Helpers shared by the subsystem folders.
include(${CMAKE_CURRENT_LIST_DIR}/GTestSuites.cmake)

# vantile_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR.
function(vantile_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# vantile_test(NAME LABEL [DEPS ...]): one GoogleTest executable of every
# .cpp in the current folder, labelled for `ctest -L LABEL`.
function(vantile_test name label)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  vantile_test_sources(sources "${CMAKE_CURRENT_SOURCE_DIR}/${label}")
  vantile_test_executable(${name} ${label} "${sources}" ${ARG_DEPS})
endfunction()

# vantile_test_folder(FOLDER LABEL [DEPS ...]): tests/FOLDER/*.cpp become
# LABEL_tests, if the folder has any.
function(vantile_test_folder folder label)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  vantile_test_sources(sources "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  if(sources)
    vantile_test_executable(${label}_tests ${label} "${sources}" ${ARG_DEPS})
  endif()
endfunction()

function(vantile_test_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(vantile_test_executable name label sources)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(VANTILE_UNITY)
    # Test files are compiled one by one (their helpers and `using` lines are
    # file-local), with GoogleTest's headers parsed once per program.
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  vantile_gtest_suites(${name} ${label} ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# vantile_bench(FOLDER NAME [DEPS ...]): one Google Benchmark program of every
# .cpp in bench/FOLDER; built, never run by the tests.
function(vantile_bench folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Benchmark files keep their helpers file-local, as tests do.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
