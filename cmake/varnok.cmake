# Build helpers shared by every module. Paths start from varnok_SOURCE_DIR and
# varnok_BINARY_DIR, never from the top of the build, so that the checkout can
# also be added to another project with add_subdirectory.

# GCC 12 reports false "maybe uninitialized" (inside std::variant) and "restrict"
# (inside std::string concatenation) warnings at -O2.
set(VARNOK_WARNINGS -Wall -Wextra -Wno-missing-field-initializers -Wno-maybe-uninitialized -Wno-restrict)

if(VARNOK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VARNOK_FUZZ)
  # GCC cannot emit the edge guards libFuzzer counts, but its comparison
  # hooks drive libFuzzer's value profile well enough for parsers.
  add_compile_options(-fsanitize=address,undefined -fsanitize-coverage=trace-cmp -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds every direct subfolder of DIR that has a CMakeLists.txt.
function(varnok_add_subdirectories dir)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true "${varnok_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# varnok_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Creates the static library varnok_<name>; headers are included as
# "<module>/<unit>.h" relative to src/.
function(varnok_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(varnok_${name} STATIC ${ARG_SOURCES})
  target_include_directories(varnok_${name} PUBLIC "${varnok_SOURCE_DIR}/src" "${varnok_SOURCE_DIR}")
  # The headers use C++23 (std::expected): whoever links a library needs it too.
  target_compile_features(varnok_${name} PUBLIC cxx_std_23)
  target_compile_options(varnok_${name} PRIVATE ${VARNOK_WARNINGS})
  target_link_libraries(varnok_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# varnok_test(<name> LABELS ... SOURCES ... [DEPS ...] [ENVIRONMENT ...])
# One GoogleTest executable; every test case becomes a CTest test carrying the
# labels (the module's name, and "unit" for tests that need no outside service).
function(varnok_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${varnok_SOURCE_DIR}/tests" "${varnok_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${VARNOK_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    VARNOK_SOURCE_DIR="${varnok_SOURCE_DIR}" VARNOK_BINARY_DIR="${varnok_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # gtest_discover_tests flattens list values in PROPERTIES (every label after
  # the first would become a property name), so the labels and the environment
  # are set by a script that ctest runs after the discovered tests are known.
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script}" "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES\n")
  file(APPEND "${script}" "    LABELS [==[${ARG_LABELS}]==]\n")
  if(ARG_ENVIRONMENT)
    file(APPEND "${script}" "    ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]\n")
  endif()
  file(APPEND "${script}" "  )\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# varnok_benchmark(<name> SOURCES ... [DEPS ...])
function(varnok_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${varnok_SOURCE_DIR}/tests" "${varnok_SOURCE_DIR}/bench")
  target_compile_options(${name} PRIVATE ${VARNOK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY VARNOK_BENCHMARKS ${name})
endfunction()

# varnok_fuzzer(<name> SOURCES ... [DEPS ...]): a libFuzzer target whose saved
# corpus lives in fuzz/corpus/<name>.
function(varnok_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_file(VARNOK_LIBFUZZER NAMES libclang_rt.fuzzer-x86_64.a
    PATHS /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux /usr/lib/llvm-14/lib/clang/14/lib/linux
    REQUIRED)
  add_executable(${name} ${ARG_SOURCES} "${varnok_SOURCE_DIR}/fuzz/support/float_compare_hooks.c")
  target_include_directories(${name} PRIVATE "${varnok_SOURCE_DIR}/tests" "${varnok_SOURCE_DIR}/src")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${VARNOK_LIBFUZZER} pthread)
  set_property(GLOBAL APPEND PROPERTY VARNOK_FUZZERS ${name})
endfunction()
