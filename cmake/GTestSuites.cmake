# Registers a GoogleTest program with CTest as one test per suite: each suite
# runs in one process, so a program's start-up (sanitizer runtimes, static
# set-up) is paid once per suite rather than once per test case.
#
# Run as a script after the program is linked:
#   cmake -DTEST_EXECUTABLE=... -DTEST_WORKING_DIR=... -DTEST_LABEL=...
#         -DCTEST_FILE=... -P GTestSuites.cmake
# It lists the program's tests and writes CTEST_FILE, which CTest includes.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  # Included from the build: vantile_gtest_suites(TARGET LABEL WORKING_DIR).
  set(VANTILE_GTEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

  function(vantile_gtest_suites target label working_dir)
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}"
              -DTEST_EXECUTABLE=$<TARGET_FILE:${target}>
              -DTEST_WORKING_DIR=${working_dir}
              -DTEST_LABEL=${label}
              -DCTEST_FILE=${ctest_file}
              -P "${VANTILE_GTEST_SUITES_SCRIPT}"
      BYPRODUCTS "${ctest_file}"
      VERBATIM)
    # A build of some programs only (scripts/tsan.sh, `--target x_tests`)
    # still runs CTest: a program that is not built stands as one test that
    # fails, named after it, instead of stopping CTest altogether.
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_if_built.cmake")
    file(WRITE "${include_file}"
      "set(vantile_suites_per_process [==[${VANTILE_TEST_SUITES_PER_PROCESS}]==])\n"
      "if(EXISTS [==[${ctest_file}]==])\n"
      "  include([==[${ctest_file}]==])\n"
      "else()\n"
      "  add_test([==[${target}_not_built]==] [==[${target}_not_built]==])\n"
      "  set_tests_properties([==[${target}_not_built]==] PROPERTIES LABELS [==[${label}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endfunction()
  return()
endif()

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 120
  RESULT_VARIABLE list_result
  OUTPUT_VARIABLE list_output
  ERROR_VARIABLE list_error)
if(NOT list_result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR
    "Listing the tests of ${TEST_EXECUTABLE} failed (${list_result}):\n${list_output}\n${list_error}")
endif()

# Suite lines start in the first column ("Suite." or "Prefix/Suite.", maybe
# followed by a comment); test lines are indented.
string(REPLACE ";" "\\;" list_output "${list_output}")
string(REPLACE "\n" ";" lines "${list_output}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

# CTest reads the file with vantile_suites_per_process set by the build's
# configuration: that many suites in a row share one process (one CTest test
# named after them all, "A+B+C", so `ctest -R B` still finds it). Grouped,
# the program starts fewer times, which counts where cores are few (CI).
set(content "# Written by GTestSuites.cmake from ${TEST_EXECUTABLE} --gtest_list_tests\n")
string(APPEND content "set(vantile_suites")
foreach(suite IN LISTS suites)
  string(APPEND content " [==[${suite}]==]")
endforeach()
string(APPEND content ")\n")
string(APPEND content [==[
if(NOT vantile_suites_per_process GREATER 1)
  set(vantile_suites_per_process 1)
endif()
list(LENGTH vantile_suites vantile_count)
set(vantile_first 0)
while(vantile_first LESS vantile_count)
  math(EXPR vantile_last "${vantile_first} + ${vantile_suites_per_process} - 1")
  if(NOT vantile_last LESS vantile_count)
    math(EXPR vantile_last "${vantile_count} - 1")
  endif()
  set(vantile_name "")
  set(vantile_filter "")
  foreach(vantile_index RANGE ${vantile_first} ${vantile_last})
    list(GET vantile_suites ${vantile_index} vantile_suite)
    if(NOT vantile_name STREQUAL "")
      string(APPEND vantile_name "+")
      string(APPEND vantile_filter ":")
    endif()
    string(APPEND vantile_name "${vantile_suite}")
    string(APPEND vantile_filter "${vantile_suite}.*")
  endforeach()
]==])
string(APPEND content
  "  add_test(\"\${vantile_name}\" [==[${TEST_EXECUTABLE}]==] \"--gtest_filter=\${vantile_filter}\")\n"
  "  set_tests_properties(\"\${vantile_name}\" PROPERTIES LABELS [==[${TEST_LABEL}]==] "
  "WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==])\n"
  "  math(EXPR vantile_first \"\${vantile_last} + 1\")\n"
  "endwhile()\n")
file(WRITE "${CTEST_FILE}" "${content}")
