# Native (clang) build of the platform-free code: tests, sanitizers, fuzzers.
find_package(GTest REQUIRED)

tidewire_document_rules()
add_library(tidewire_portable STATIC ${TW_PORTABLE_SOURCES})
target_include_directories(tidewire_portable PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tidewire_portable PUBLIC document_rules jsonparser)
# The document rules' warning about template texts shows its message through the
# message catalogue (src/host/), which this library holds.
target_link_libraries(document_rules PUBLIC tidewire_portable)
target_compile_options(tidewire_portable PRIVATE ${TW_WARNINGS})

# The portable stand-ins for the system calls of the platform seam.
file(GLOB TW_NATIVE_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native_support/*.cpp)
add_library(native_support STATIC ${TW_NATIVE_SUPPORT})
target_include_directories(native_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/native_support)
target_link_libraries(native_support PUBLIC tidewire_portable)
# The platform-free code calls the platform seam's table (Sys()), which these stand-ins
# define: each library needs the other, so the link names them both ways.
target_link_libraries(tidewire_portable PUBLIC native_support)

file(GLOB TW_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/*_test.cpp)
add_executable(tw_native_tests ${TW_NATIVE_TESTS})
target_link_libraries(tw_native_tests PRIVATE native_support GTest::gtest GTest::gtest_main)
# The plain references that the vector scans are held against (tests/reference/).
target_include_directories(tw_native_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/reference)
target_compile_options(tw_native_tests PRIVATE ${TW_WARNINGS})
target_compile_definitions(tw_native_tests PRIVATE TW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME tw_native_tests COMMAND tw_native_tests)

# The library's Android patch over files, for the tests that judge its results with
# Groovy's parser (tests/scripts/groovy_judge_test.py).
add_executable(tw_gradle_patch_files ${CMAKE_SOURCE_DIR}/tests/build_prep/gradle_patch_files.cpp)
target_link_libraries(tw_gradle_patch_files PRIVATE native_support)
target_compile_options(tw_gradle_patch_files PRIVATE ${TW_WARNINGS})

# libFuzzer targets (fuzz/*.cpp), built when the compiler is clang and fuzzing is asked for.
# The code under test gets the fuzzer's coverage instrumentation too, so that the
# fuzzer sees which branches of the library an input reaches.
option(TW_FUZZ "Build the libFuzzer targets" OFF)
if(TW_FUZZ)
  foreach(lib jsonparser document_rules tidewire_portable native_support)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  add_custom_target(tw_fuzzers)
  file(GLOB TW_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${TW_FUZZERS})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE native_support)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/tests/reference)
    target_compile_options(${name} PRIVATE ${TW_WARNINGS} -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_compile_definitions(${name} PRIVATE TW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_dependencies(tw_fuzzers ${name})
  endforeach()
endif()

# The benchmark program (bench/), built when asked for: the "bench" preset builds it
# with -O2 and without sanitizers.
option(TW_BENCH "Build the benchmark program" OFF)
if(TW_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(tidewire_bench ${CMAKE_SOURCE_DIR}/bench/tidewire_bench.cpp
                                ${CMAKE_SOURCE_DIR}/bench/doc_generator.cpp)
  target_include_directories(tidewire_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(tidewire_bench PRIVATE native_support benchmark::benchmark)
  target_compile_options(tidewire_bench PRIVATE ${TW_WARNINGS})
endif()
