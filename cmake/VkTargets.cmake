# Small helpers so that every layer declares its library, tests and benchmarks the same way.

# The test programs compile their files eight to a unit (a unity build): the headers each test
# file includes (GoogleTest's among them) are read once per unit, which is most of the time a test
# file takes. So names at file level (in an anonymous namespace too) must not clash between the
# files of one test program. -DVK_UNITY_BUILD=OFF compiles one unit per file. The game's own
# libraries compile one unit per file: a `using namespace` of one file would reach the next.
option(VK_UNITY_BUILD "Compile the files of each test program in batches" ON)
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
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE vk_warnings ${ARG_DEPS} PUBLIC ${ARG_PUBLIC_DEPS})
endfunction()

# vk_test_code(TARGET) : what every target of test code gets (the test programs through vk_test;
# call it for a library of shared test aids). In debug builds test code carries line tables only
# (-g1): a failure's backtrace and a breakpoint by line work, and the debug builds spend about a
# third less time on the tests. -DVK_TEST_FULL_DEBUG_INFO=ON gives it the game's full debug
# information again.
option(VK_TEST_FULL_DEBUG_INFO "Full debug information in the test code of debug builds" OFF)
function(vk_test_code target)
  if(NOT VK_TEST_FULL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-g1>)
  endif()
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# vk_bench(NAME SOURCES ... [LIBS ...]) : one Google Benchmark executable (not run by CTest).
function(vk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vk_warnings ${ARG_LIBS} vk_bench_main benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
endfunction()
