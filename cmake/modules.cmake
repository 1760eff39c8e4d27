# Module helpers. A module is one folder and one static library named after its path
# (core/containers -> core_containers). Tests of all modules of one top-level folder go
# into one executable per subsystem folder (core_tests, files_tests, ...), labelled with
# that folder's name.
#
#   add_module(core_containers SOURCES a.cpp b.cpp DEPS core_memory [LIBS z])
#   add_module_tests(core_containers SOURCES a_test.cpp [DEPS extra] [LABELS concurrency])
#   add_module_bench(core_containers SOURCES a_bench.cpp [DEPS extra])
#   add_fuzz_target(bank_reader SOURCES bank_reader_fuzz.cpp DEPS files_banks)
#   set_property(GLOBAL APPEND PROPERTY SUITE_FIXTURES "Suite=fixture")  (the suite's CTest
#     test requires that CTest fixture)

function(_module_group name out)
  string(REGEX REPLACE "_.*$" "" group "${name}")
  set(${out} ${group} PARENT_SCOPE)
endfunction()

function(add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS} ${M_LIBS})
  # Product code runs without exceptions and reports failures as values.
  target_compile_options(${name} PRIVATE -fno-exceptions)
  set_property(GLOBAL APPEND PROPERTY ALL_MODULES ${name})
endfunction()

function(add_module_tests name)
  if(NOT BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  _module_group(${name} group)
  set(objects ${name}_test_objects)
  add_library(${objects} OBJECT ${T_SOURCES})
  target_link_libraries(${objects} PUBLIC ${name} ${T_DEPS} testing GTest::gtest GTest::gmock)
  set_property(GLOBAL APPEND PROPERTY TEST_GROUPS ${group})
  set_property(GLOBAL APPEND PROPERTY TEST_OBJECTS_${group} ${objects})
  if(T_LABELS)
    set_property(GLOBAL APPEND PROPERTY TEST_EXTRA_LABELS_${group} ${T_LABELS})
  endif()
  # A module named like its folder (config) would clash with the folder's executable.
  if(MODULE_TEST_EXECUTABLES AND NOT name STREQUAL group)
    add_executable(${name}_tests $<TARGET_OBJECTS:${objects}>)
    target_link_libraries(${name}_tests PRIVATE ${objects} testing_main)
  endif()
endfunction()

function(add_module_bench name)
  if(NOT BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_bench ${B_SOURCES})
  target_link_libraries(${name}_bench PRIVATE ${name} ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY ALL_BENCHMARKS ${name}_bench)
endfunction()

function(add_fuzz_target name)
  if(NOT BUILD_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY ALL_FUZZERS fuzz_${name})
endfunction()

# Called once at the end of the top-level list: one executable per subsystem folder.
function(finish_modules)
  if(NOT BUILD_TESTS)
    return()
  endif()
  get_property(groups GLOBAL PROPERTY TEST_GROUPS)
  # Suites that need a CTest fixture ("Suite=fixture" entries), passed with "," between them.
  get_property(suite_fixtures GLOBAL PROPERTY SUITE_FIXTURES)
  string(REPLACE ";" "," suite_fixtures "${suite_fixtures}")
  if(groups)
    list(REMOVE_DUPLICATES groups)
  endif()
  foreach(group IN LISTS groups)
    get_property(objects GLOBAL PROPERTY TEST_OBJECTS_${group})
    set(exe ${group}_tests)
    set(sources "")
    foreach(o IN LISTS objects)
      list(APPEND sources $<TARGET_OBJECTS:${o}>)
    endforeach()
    add_executable(${exe} ${sources})
    target_link_libraries(${exe} PRIVATE ${objects} testing_main)
    # One CTest test per GoogleTest suite, written when the executable is linked.
    set(list_file ${CMAKE_BINARY_DIR}/${exe}_suites.cmake)
    add_custom_command(TARGET ${exe} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${exe}> -D OUT=${list_file}
              -D GROUP=${group} -D WORKDIR=${CMAKE_BINARY_DIR} -D SUITE_FIXTURES=${suite_fixtures}
              -P ${PROJECT_SOURCE_DIR}/cmake/discover_suites.cmake
      VERBATIM)
    set(include_file ${CMAKE_BINARY_DIR}/${exe}_include.cmake)
    file(WRITE ${include_file}
      "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endforeach()
endfunction()
