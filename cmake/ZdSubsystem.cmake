# zd_subsystem([DEPS <libs>...] [PRIVATE_DEPS <libs>...] [TEST_DEPS <libs>...] [TEST_MAIN <file>])
#
# Builds the current folder as the static library zd_<folder path with _>:
# every *.cpp except *_test.cpp. The *_test.cpp files build into one
# GoogleTest executable <library>_tests; each test runs in its own process,
# with the XDG folders in a temporary folder (cmake/TestMain.cpp, or the
# TEST_MAIN given, such as the user-interface test main).
# A folder of headers only becomes an INTERFACE library.
function(zd_subsystem)
  cmake_parse_arguments(ARG "" "TEST_TIMEOUT;TEST_MAIN" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "zd_${rel}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  # A folder's main.cpp belongs to its program, not to its library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")

  if(sources)
    add_library(${name} STATIC ${sources})
    target_precompile_headers(${name} REUSE_FROM zd_lib_pch)
    zd_batches(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
    if(rel MATCHES "(^|/)testing(/|$)")
      zd_test_support_options(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()

  if(ZD_BUILD_TESTS AND tests)
    if(NOT ARG_TEST_TIMEOUT)
      set(ARG_TEST_TIMEOUT 60)
    endif()
    if(NOT ARG_TEST_MAIN)
      set(ARG_TEST_MAIN ${PROJECT_SOURCE_DIR}/cmake/TestMain.cpp)
    endif()
    # Each test main is compiled once, for the first folder that uses it.
    get_filename_component(main ${ARG_TEST_MAIN} NAME_WE)
    if(NOT TARGET zd_${main})
      add_library(zd_${main} OBJECT ${ARG_TEST_MAIN})
      target_link_libraries(zd_${main} PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest)
      zd_test_compile_options(zd_${main})
    endif()
    add_executable(${name}_tests ${tests} $<TARGET_OBJECTS:zd_${main}>)
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest)
    zd_test_compile_options(${name}_tests)
    zd_batches(${name}_tests)
    # Qt makes its users position-independent code (-fPIC), unlike the plain
    # test programs' header.
    if(Qt6::Widgets IN_LIST ARG_TEST_DEPS)
      target_precompile_headers(${name}_tests REUSE_FROM zd_ui_test_pch)
    elseif(NOT ARG_TEST_DEPS MATCHES "Qt6::")
      target_precompile_headers(${name}_tests REUSE_FROM zd_test_pch)
    endif()
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES TIMEOUT ${ARG_TEST_TIMEOUT} LABELS gtest)
  endif()
  set(ZD_LAST_TARGET ${name} PARENT_SCOPE)
endfunction()

# Test code is mostly assertions, which take far longer to optimise than
# they gain; the code under test keeps the build's own optimisation.
function(zd_test_compile_options target)
  target_compile_options(${target} PRIVATE -O0)
  zd_test_support_options(${target})
endfunction()

# Test code and the stand-ins and helpers of the tests (folders named
# testing) leave out debug information (a failing assertion names its own
# file and line) and, sanitized, the checks on every use of a pointer (null,
# alignment, object size, dynamic type), a third of their compile time: the
# code under test keeps both, beside AddressSanitizer. The checks of
# arithmetic, shifts and bounds stay. Stand-ins keep the build's optimisation,
# as the loopback tests run them in real time.
function(zd_test_support_options target)
  target_compile_options(${target} PRIVATE -g0)
  if(ZD_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr,null,alignment,object-size)
  endif()
endfunction()

# Sources compile in batches of eight: most of a file's cost is parsing the
# headers it shares with its neighbours. A file's names at file scope
# (anonymous namespaces too) share the batch, so they must be unique within
# its library or test program. A source with definitions of its own, or one
# marked SKIP_UNITY_BUILD_INCLUSION (system headers whose macros would reach
# the next file), stays alone.
function(zd_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# The standard headers most sources include, parsed once for every library;
# test programs add GoogleTest. An owner
# target builds each header for the kind of code that uses it: position-
# independent for the libraries, executables (PIE) for the test programs.
function(zd_add_shared_pch)
  set(std <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstring> <deque>
      <functional> <map> <memory> <mutex> <optional> <set> <string> <string_view> <thread> <utility> <vector>)
  add_library(zd_lib_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/PchOwner.cpp)
  target_precompile_headers(zd_lib_pch PRIVATE ${std})
  if(NOT ZD_BUILD_TESTS)
    return()
  endif()
  list(APPEND std <cmath> <filesystem> <fstream> <random> <sstream>)
  add_executable(zd_test_pch ${PROJECT_SOURCE_DIR}/cmake/PchOwner.cpp)
  target_link_libraries(zd_test_pch PRIVATE GTest::gtest)
  zd_test_compile_options(zd_test_pch)
  target_precompile_headers(zd_test_pch PRIVATE ${std} <gtest/gtest.h>)
  # The same header for the user-interface test programs, built as Qt builds
  # its users (-fPIC). Without Qt's own headers: their keyword macros
  # (signals, slots, emit) would reach sources that never include Qt.
  find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
  add_executable(zd_ui_test_pch ${PROJECT_SOURCE_DIR}/cmake/PchOwner.cpp)
  target_link_libraries(zd_ui_test_pch PRIVATE GTest::gtest Qt6::Widgets)
  zd_test_compile_options(zd_ui_test_pch)
  target_precompile_headers(zd_ui_test_pch PRIVATE ${std} <gtest/gtest.h>)
endfunction()

# zd_benchmark(<name> SOURCES <files>... DEPS <libs>...)
# A Google Benchmark executable; built when ZD_BUILD_BENCH is on (scripts/bench.sh).
function(zd_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ZD_BUILD_BENCH)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

# zd_fuzz_edges_only(<library> [SOURCES <files>...])
# In the fuzz build the library's code (or only the sources named, of the
# current folder) counts for coverage, but its comparisons are not traced: in
# signal processing they are loop bounds and sample limits, which cost about
# half of a voice target's run and give the mutator nothing to aim at.
function(zd_fuzz_edges_only library)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(NOT ZD_FUZZ)
    return()
  elseif(ARG_SOURCES)
    set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
  else()
    target_compile_options(${library} PRIVATE -fno-sanitize-coverage=trace-cmp)
  endif()
endfunction()

# zd_fuzz_target(<name> [OWN_PROGRAM] SOURCES <files>... DEPS <libs>...)
# A libFuzzer target (LLVMFuzzerTestOneInput); the first source holds it.
# With ZD_FUZZ it links libFuzzer (scripts/fuzz.sh). In the test build it
# joins a replay program (zd_add_fuzz_replay_program), which replays the
# corpus folder corpus/<name> beside it plus fixed-seed mutations of it,
# registered as the CTest test fuzz.<name>. A target that sets process-wide
# sanitizer options (__asan_default_options) takes OWN_PROGRAM.
function(zd_fuzz_target name)
  cmake_parse_arguments(ARG "OWN_PROGRAM" "" "SOURCES;DEPS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(ZD_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(ZD_BUILD_TESTS)
    set(program zd_fuzz_replay)
    if(ARG_OWN_PROGRAM)
      set(program ${name})
      zd_add_fuzz_replay_program(${program})
    endif()
    zd_add_fuzz_replay(${program} ${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
    add_test(NAME fuzz.${name} COMMAND ${program} ${name} ${corpus})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endif()
endfunction()

# zd_add_fuzz_replay_program(<program>)
# A replay program of the test build: its first argument names the target to
# run. The fuzz targets share one (zd_fuzz_replay): linking a program per
# target took more time than compiling the targets. The harnesses are test
# code.
function(zd_add_fuzz_replay_program program)
  add_executable(${program} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR})
  zd_test_compile_options(${program})
  set_property(GLOBAL APPEND PROPERTY ZD_FUZZ_REPLAY_PROGRAMS ${program})
endfunction()

# zd_add_fuzz_replay(<program> <name> SOURCES <files>... DEPS <libs>...)
# Puts a target into a replay program, its entry point renamed after it.
function(zd_add_fuzz_replay program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(sources "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND sources ${path})
  endforeach()
  list(GET sources 0 entry)
  set_source_files_properties(${entry} TARGET_DIRECTORY ${program} PROPERTIES
    COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=ZdFuzz_${name})
  target_sources(${program} PRIVATE ${sources})
  target_link_libraries(${program} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY ZD_FUZZ_REPLAY_TARGETS_${program} ${name})
endfunction()

# Gives each replay program its table of targets, once they are all known.
function(zd_end_fuzz_replay_programs)
  get_property(programs GLOBAL PROPERTY ZD_FUZZ_REPLAY_PROGRAMS)
  foreach(program IN LISTS programs)
    get_property(targets GLOBAL PROPERTY ZD_FUZZ_REPLAY_TARGETS_${program})
    set(declarations "")
    set(entries "")
    foreach(name IN LISTS targets)
      string(APPEND declarations "extern \"C\" int ZdFuzz_${name}(const uint8_t* data, size_t size);\n")
      string(APPEND entries "    {\"${name}\", ZdFuzz_${name}},\n")
    endforeach()
    set(table ${CMAKE_CURRENT_BINARY_DIR}/${program}_targets.cpp)
    file(CONFIGURE OUTPUT ${table} CONTENT
      "// Generated by CMake: the fuzz targets of ${program}.\n#include \"fuzz/ReplayTargets.h\"\n\n${declarations}\nconst TFuzzTarget kFuzzTargets[] = {\n${entries}};\nconst size_t kFuzzTargetCount = sizeof(kFuzzTargets) / sizeof(kFuzzTargets[0]);\n")
    target_sources(${program} PRIVATE ${table})
  endforeach()
endfunction()

# Adds <top>/<folder> for every project folder that has one (bench/, fuzz/).
function(zd_add_mirrored_folders top)
  foreach(folder IN LISTS ZD_FOLDERS)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${top}/${folder}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${top}/${folder} ${PROJECT_BINARY_DIR}/${top}/${folder})
    endif()
  endforeach()
endfunction()
