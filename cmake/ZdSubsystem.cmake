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
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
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
    add_executable(${name}_tests ${tests} ${ARG_TEST_MAIN})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest)
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES TIMEOUT ${ARG_TEST_TIMEOUT} LABELS unit)
  endif()
  set(ZD_LAST_TARGET ${name} PARENT_SCOPE)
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

# zd_fuzz_target(<name> SOURCES <files>... DEPS <libs>...)
# A libFuzzer target (LLVMFuzzerTestOneInput). With ZD_FUZZ it links libFuzzer
# (scripts/fuzz.sh); in the test build it links a small driver that replays
# the corpus folder corpus/<name> beside it plus fixed-seed mutations of it,
# registered as the CTest test fuzz.<name>.
function(zd_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(ZD_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(ZD_BUILD_TESTS)
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    add_test(NAME fuzz.${name} COMMAND ${name} ${corpus})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endif()
endfunction()

# Adds <top>/<folder> for every project folder that has one (bench/, fuzz/).
function(zd_add_mirrored_folders top)
  foreach(folder IN LISTS ZD_FOLDERS)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${top}/${folder}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${top}/${folder} ${PROJECT_BINARY_DIR}/${top}/${folder})
    endif()
  endforeach()
endfunction()
