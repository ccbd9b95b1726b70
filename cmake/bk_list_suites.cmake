# Run at build time, after a test program links (see bk_suite_tests in
# bk_library.cmake): lists the program's test suites and writes one ctest
# test per suite into OUT.
#   EXE      the test program
#   PREFIX   put before each suite's name (a suite name may recur in
#            another program)
#   WORKDIR  the tests' working folder
#   PROPS_FILE  sets quoted_props: the tests' properties, each quoted, as
#            set_tests_properties takes them after PROPERTIES
execute_process(COMMAND "${EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${errors}")
endif()
include("${PROPS_FILE}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # A suite's line starts at the margin and ends its name with a dot; a
  # typed suite's carries a comment after it.
  if(line MATCHES "^([^ \t#][^ \t]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${PREFIX}:${suite}")
    string(APPEND script "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]${quoted_props})\n")
  endif()
endforeach()
if(script STREQUAL "")
  message(FATAL_ERROR "${EXE} listed no test suites")
endif()
file(WRITE "${OUT}" "${script}")
