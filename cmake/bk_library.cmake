# bk_library(NAME DEPS...): one static library per subsystem folder.
#   NAME.cpp files form the library; NAME_test.cpp files form bk_NAME_tests;
#   NAME_gltest.cpp files form bk_NAME_gltests (labelled "gl"; each test
#   process starts a private Xvfb, so it needs no display from outside).
#   main.cpp is left out of the library: a folder's executable owns it.
# Every test gets the leak-check suppressions for system libraries, however
# ctest is started. (One variable only: a list would be split into properties.)
# intercept_tls_get_addr=0: the sanitizer runtime of GCC 12 (and LLVM up to
# 16) takes a dynamic TLS block that malloc happened to place 16 bytes into
# a page for a glibc 2.19 block and reads the allocator's chunk header before
# it as the block's bounds; the leak check at exit then scans that garbage
# range and its tracer crashes. Mesa's driver, loaded with the GL context,
# has such blocks, so any GL process could end that way now and then. None
# of our code lives in a dynamically loaded module, so nothing of ours hides
# in those blocks.
set(BK_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0")

# A whole-game end-to-end run: the game under the sanitizers on a software
# renderer, whose own threads take every core while it draws, but which
# spends most of its time waiting on keys, clicks and the race clock. Each
# counts as a quarter of the machine's cores (at least one), so at most
# four run at once, and two share a 2-core machine. The cores are those
# this process may run on (a build under taskset, a container's share), as
# scripts/test.sh runs that many tests at once.
execute_process(COMMAND nproc OUTPUT_VARIABLE bk_cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE bk_nproc_failed
                ERROR_QUIET)
if(bk_nproc_failed OR NOT bk_cores MATCHES "^[0-9]+$")
  cmake_host_system_information(RESULT bk_cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
math(EXPR BK_E2E_PROCESSORS "(${bk_cores} + 3) / 4")
# Its time-out only stops a hang: the scripts wait on what the game writes,
# each wait with a hang's deadline of its own, so a machine busy with other
# work makes a run slower, never a failure.
set(BK_E2E_TIMEOUT 1500)

# Test sources compile unoptimised even where the sanitizer build
# optimises the code they test (see the top CMakeLists.txt).
set(BK_TEST_OPTIMISATION $<$<AND:$<BOOL:${BK_SANITIZE}>,$<CONFIG:Debug>>:-O0>)

# A test file spends most of its compile time parsing the same headers as its
# neighbours; compiled in batches, one translation unit a batch, the test
# programs cost far less to build (BK_UNITY_TESTS). The libraries stay one
# file at a time. The shared entry point keeps a translation unit of its own:
# it holds main and the process-wide set-up, whose file-local names are no
# other file's business.
function(bk_unity_tests target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${BK_UNITY_TESTS}
                        UNITY_BUILD_BATCH_SIZE ${BK_UNITY_BATCH_SIZE})
  set_source_files_properties(${PROJECT_SOURCE_DIR}/testing/test_main.cpp PROPERTIES
                              SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# One ctest test per test suite (Suite.*), named PREFIX:Suite: a test
# process costs a sanitizer start-up and, for a GL program, a display and a
# context of its own, which is more than most single tests take. A suite
# shares its fixture and its temporary home, as its tests are written to.
# The suites are listed once the program links, so ctest knows them before
# it starts anything.
#   bk_suite_tests(TARGET [PROPERTIES prop value ...])
function(bk_suite_tests target)
  cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
  if(target MATCHES "^bk_(.*)_gltests$")
    set(prefix "${CMAKE_MATCH_1}-gl")
  elseif(target MATCHES "^bk_(.*)_tests$")
    set(prefix "${CMAKE_MATCH_1}")
  else()
    set(prefix "${target}")
  endif()
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_props.cmake)
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  set(quoted "")
  foreach(p IN LISTS arg_PROPERTIES)
    string(APPEND quoted " [==[${p}]==]")
  endforeach()
  file(WRITE ${props_file} "set(quoted_props [====[${quoted}]====])\n")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D PREFIX=${prefix}
            -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D PROPS_FILE=${props_file} -D OUT=${suites}
            -P ${PROJECT_SOURCE_DIR}/cmake/bk_list_suites.cmake
    BYPRODUCTS ${suites} VERBATIM)
  # A program not built yet shows as one failing test, not as none.
  file(WRITE ${include_file}
       "if(EXISTS [==[${suites}]==])\n  include([==[${suites}]==])\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# bk_library(NAME DEPS... [OWN_UNITS FILE...]): OWN_UNITS are files of the
# folder that keep a translation unit of their own in the batched build
# (BK_UNITY_LIBRARIES), each sharing a file-local name (a helper, a
# constant, a type) with a neighbour.
function(bk_library name)
  cmake_parse_arguments(arg "" "" "OWN_UNITS" ${ARGN})
  set(deps ${arg_UNPARSED_ARGUMENTS})
  file(GLOB_RECURSE all_src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(lib_src)
  set(test_src)
  set(gltest_src)
  foreach(f ${all_src})
    get_filename_component(base ${f} NAME)
    if(base MATCHES "_gltest\\.cpp$")
      list(APPEND gltest_src ${f})
    elseif(base MATCHES "_test\\.cpp$" OR base MATCHES "^test_support")
      list(APPEND test_src ${f})
    elseif(base STREQUAL "main.cpp")
    else()
      list(APPEND lib_src ${f})
    endif()
  endforeach()

  add_library(bk_${name} STATIC ${lib_src})
  target_include_directories(bk_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(bk_${name} PUBLIC ${deps})
  # Batches for the libraries too: the test command compiles each of them
  # twice, and file by file that took about 135 s of processor time a
  # build, batched about 80.
  set_target_properties(bk_${name} PROPERTIES UNITY_BUILD ${BK_UNITY_LIBRARIES}
                        UNITY_BUILD_BATCH_SIZE ${BK_UNITY_BATCH_SIZE})
  foreach(f ${arg_OWN_UNITS})
    # CMake would ignore a name that is no file (a typo, a file renamed since).
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
      message(FATAL_ERROR "bk_library(${name}): OWN_UNITS names ${f}, which is not in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()

  if(BK_TESTS)
    # Shared helpers of the test executables (test_support*.cpp) go into both.
    set(support_src)
    foreach(f ${test_src})
      get_filename_component(base ${f} NAME)
      if(base MATCHES "^test_support")
        list(APPEND support_src ${f})
      endif()
    endforeach()
    # Every test program may catch the platform log (platform's own get it
    # with their folder's support files).
    set(log_support)
    if(NOT name STREQUAL "platform")
      set(log_support ${PROJECT_SOURCE_DIR}/platform/test_support_log.cpp)
    endif()
    if(test_src)
      add_executable(bk_${name}_tests ${test_src})
      target_sources(bk_${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testing/test_main.cpp ${log_support})
      target_link_libraries(bk_${name}_tests PRIVATE bk_${name} GTest::gtest Threads::Threads)
      target_compile_options(bk_${name}_tests PRIVATE ${BK_TEST_OPTIMISATION})
      bk_unity_tests(bk_${name}_tests)
      bk_suite_tests(bk_${name}_tests PROPERTIES ENVIRONMENT "${BK_TEST_ENVIRONMENT}")
    endif()
    if(gltest_src)
      add_executable(bk_${name}_gltests ${gltest_src} ${support_src})
      target_sources(bk_${name}_gltests PRIVATE ${PROJECT_SOURCE_DIR}/testing/test_main.cpp ${log_support})
      # The off-screen frame fixture is assets' (it draws through the GL
      # extension loader): the folders above get it too.
      if(TARGET bk_assets AND NOT name STREQUAL "assets")
        target_sources(bk_${name}_gltests PRIVATE ${PROJECT_SOURCE_DIR}/assets/test_support_gl_frame.cpp)
      endif()
      target_link_libraries(bk_${name}_gltests PRIVATE bk_${name} GTest::gtest Threads::Threads)
      target_compile_options(bk_${name}_gltests PRIVATE ${BK_TEST_OPTIMISATION})
      bk_unity_tests(bk_${name}_gltests)
      # Each GL test process runs on an X server of its own.
      target_compile_definitions(bk_${name}_gltests PRIVATE BK_TEST_OWN_DISPLAY)
      bk_suite_tests(bk_${name}_gltests PROPERTIES LABELS gl ENVIRONMENT "${BK_TEST_ENVIRONMENT}")
    endif()
  endif()
endfunction()
