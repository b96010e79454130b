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

# The precompiled GoogleTest headers every test program reuses: built once
# by a target of their own with the test programs' flags (a test program's
# own definitions do not touch these headers, so the header stays valid).
function(vantile_test_precompiled_headers)
  if(TARGET vantile_test_pch)
    return()
  endif()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/vantile_test_pch.cpp")
  file(WRITE "${source}" "// Carries the test programs' precompiled headers.\n")
  add_library(vantile_test_pch OBJECT "${source}")
  # Compiled as the programs are: position-independent as executables.
  set_target_properties(vantile_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  if(CMAKE_POSITION_INDEPENDENT_CODE)
    target_compile_options(vantile_test_pch PRIVATE -fPIE)
  endif()
  target_link_libraries(vantile_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_compile_definitions(vantile_test_pch PRIVATE _REENTRANT)
  target_precompile_headers(vantile_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(vantile_test_pch PRIVATE -Wno-subobject-linkage)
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
    # Test files are compiled 32 to a batch (eight cost a sixth more than
    # sixteen, sixteen a ninth more than 32: the inline code of GoogleTest
    # and the engine's headers is emitted once per batch), with GoogleTest's
    # headers precompiled once for every test program. A batch shares one
    # translation unit, so the file-local helpers of test files of one
    # folder need distinct names. GCC warns of fixtures in anonymous
    # namespaces once their file is included by the batch's source, which is
    # harmless here.
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 32)
    vantile_test_precompiled_headers()
    target_precompile_headers(${name} REUSE_FROM vantile_test_pch)
    # SDL2's flags, which most test programs get from the engine, define
    # _REENTRANT, which the system headers read: the header is made with it,
    # and every test program defines it alike.
    target_compile_definitions(${name} PRIVATE _REENTRANT)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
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
  # Batched as the tests are: file-local helpers need distinct names.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 8)
  if(VANTILE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # No test runs a benchmark, and a sanitised program's figures mean
  # nothing: in the sanitised test build the benchmarks' own code is
  # compiled plainly (no instrumentation, no debug information), only to
  # keep it building and linking.
  if(VANTILE_SANITIZE AND NOT VANTILE_TSAN)
    target_compile_options(${name} PRIVATE -fno-sanitize=all -g0)
  endif()
endfunction()
