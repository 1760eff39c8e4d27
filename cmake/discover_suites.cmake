# Run after a test executable is linked: lists its GoogleTest suites and writes one CTest
# test per suite (running every test of the suite in one process keeps the per-process
# start-up cost of the sanitizers off each single test). Suites whose name contains
# "Concurrency" also carry the label "concurrency"; a suite named in SUITE_FIXTURES
# ("Suite=fixture" entries separated by ",") requires that CTest fixture.
#   cmake -D EXE=... -D OUT=... -D GROUP=... -D WORKDIR=... [-D SUITE_FIXTURES=...]
#         -P discover_suites.cmake

execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${rc}):\n${listing}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(fixture_entries "")
if(SUITE_FIXTURES)
  string(REPLACE "," ";" fixture_entries "${SUITE_FIXTURES}")
endif()
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    set(labels "${GROUP}")
    if(suite MATCHES "Concurrency")
      set(labels "${GROUP};concurrency")
    endif()
    string(APPEND script
      "add_test([=[${suite}]=] \"${EXE}\" [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES LABELS \"${labels}\" WORKING_DIRECTORY \"${WORKDIR}\")\n")
    foreach(entry IN LISTS fixture_entries)
      if(entry MATCHES "^${suite}=(.+)$")
        string(APPEND script
          "set_tests_properties([=[${suite}]=] PROPERTIES FIXTURES_REQUIRED \"${CMAKE_MATCH_1}\")\n")
      endif()
    endforeach()
    math(EXPR count "${count} + 1")
  endif()
endforeach()
file(WRITE "${OUT}" "${script}")
