# Every target of the project compiles its files eight to a unit (a unity build): the headers a
# file includes (the engine's, the standard library's, GoogleTest's, Boost's) are read and compiled
# once per unit instead of once per file, which is most of the time a file takes. So names at file
# level (in an anonymous namespace too) must not clash between the files of one target, and a
# `using namespace` at file level reaches the files after it in its unit: give each file-level
# helper a name of its own (tools/unity-check.py compares what every function calls in both kinds
# of build). -DVK_UNITY_BUILD=OFF compiles one unit per file.
option(VK_UNITY_BUILD "Compile the files of each target in batches of eight" ON)
function(vk_unity target)
  if(VK_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes every file of a unit for an included header and warns when a class derives from
    # one in an anonymous namespace (a test fixture there, its tests outside): right in a header,
    # wrong for a source file.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# vk_library(NAME SOURCES ... [DEPS ...]) : a static library with the project's warnings.
function(vk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  vk_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE vk_warnings ${ARG_DEPS} PUBLIC ${ARG_PUBLIC_DEPS})
endfunction()

# vk_test_code(TARGET) : what every target of test code gets (the test programs through vk_test;
# call it for a library of shared test aids). In debug builds test code carries line tables only
# (-g1): a failure's backtrace and a breakpoint by line work, and the debug builds spend about a
# third less time on the tests. -DVK_TEST_FULL_DEBUG_INFO=ON gives it the game's full debug
# information again. In optimised builds (the phone builds, bench) the test code itself is
# optimised less (-O1; the game's code it tests keeps the build's -O3): it only drives the code
# under test, and the phone builds spend about a third less time on it.
option(VK_TEST_FULL_DEBUG_INFO "Full debug information in the test code of debug builds" OFF)
function(vk_test_code target)
  if(NOT VK_TEST_FULL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-g1>)
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
  vk_unity(${target})
endfunction()

# vk_test(NAME SOURCES ... [LIBS ...] [MAIN app|engine|none]) : one GoogleTest executable, its
# cases registered with CTest. Its main holds the process-wide objects for the whole run: all of
# them (app, the default), the engine's alone (engine), or none (GoogleTest's own main).
function(vk_test name)
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vk_test_code(${name})
  if(NOT ARG_MAIN OR ARG_MAIN STREQUAL "app")
    set(vk_main vk_test_main)
  elseif(ARG_MAIN STREQUAL "engine")
    set(vk_main vk_engine_test_main)
  else()
    set(vk_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE vk_warnings ${ARG_LIBS} ${vk_main} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # Tests that cannot run under user-mode emulation (a cross build's) skip themselves.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    target_compile_definitions(${name} PRIVATE VK_TESTS_UNDER_EMULATION)
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Under emulation a test program is one CTest test: each emulator start costs about as much
    # as the cases it runs, so the whole program runs in one process (and nothing runs the
    # program at build time to list its cases). A failure still names its cases in the output.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# vk_bench(NAME SOURCES ... [LIBS ...]) : one Google Benchmark executable (not run by CTest).
function(vk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vk_warnings ${ARG_LIBS} vk_bench_main benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
endfunction()
