# Small helpers shared by the packages, tools and tests.

# ulvena_test(NAME SOURCES... [LIBS libs...] [LABELS gpu|display ...]): one GoogleTest executable registered with CTest.
function(ulvena_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${ULVENA_ROOT})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE ULVENA_SOURCE_DIR="${ULVENA_ROOT}" ULVENA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Tests on the (software) GPU take all cores each: they never run beside one another.
  if("display" IN_LIST T_LABELS OR "gpu" IN_LIST T_LABELS)
    set(lock RESOURCE_LOCK gpu)
  else()
    set(lock "")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${T_LABELS}" ${lock})
endfunction()

# ulvena_benchmark(NAME SOURCES... LIBS libs...): a Google Benchmark executable (not run by ctest).
function(ulvena_benchmark name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${ULVENA_ROOT})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE ULVENA_SOURCE_DIR="${ULVENA_ROOT}" ULVENA_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# ulvena_missing_test(NAME REASON): registered in place of a test whose tool is missing. It fails with the reason,
# so that a machine without the tool never passes by testing less.
function(ulvena_missing_test name reason)
  add_test(NAME ${name} COMMAND sh -c "echo '${name}: ${reason}' >&2; exit 1")
endfunction()

# ulvena_fuzzer(NAME SOURCES... [CORPUS dirs...] [DICT file] [FLAGS flags...] [OPTIONS libfuzzer-options...]):
# a libFuzzer target built by clang++ (g++ has no libFuzzer) with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the CTest test NAME that runs it for 20 seconds over a corpus in the build tree seeded from the CORPUS
# folders: no crash, no hang (10 s per input), at most 512 MB unless OPTIONS say otherwise. Without clang++ the
# test is still registered, and fails.
find_program(ULVENA_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
function(ulvena_fuzzer name)
  cmake_parse_arguments(F "" "DICT" "SOURCES;CORPUS;FLAGS;OPTIONS" ${ARGN})
  if(ULVENA_SANITIZE)
    return()
  endif()
  if(NOT ULVENA_CLANGXX)
    ulvena_missing_test(${name} "clang++ is missing (scripts/setup.sh installs it)")
    return()
  endif()
  # Any header of the game or its packages may be among the sources' includes.
  file(GLOB_RECURSE ulvena_fuzz_headers CONFIGURE_DEPENDS ${ULVENA_ROOT}/src/*.h ${ULVENA_ROOT}/corvale/src/*.h
       ${ULVENA_ROOT}/pendrik/src/*.h ${ULVENA_ROOT}/hullark/src/*.h ${ULVENA_ROOT}/tessik/src/*.h
       ${ULVENA_ROOT}/platform/files/*.h)
  string(MAKE_C_IDENTIFIER ${name} target)
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${target})
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${ULVENA_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            -ffp-contract=off -I${ULVENA_ROOT} ${F_FLAGS} ${F_SOURCES} -o ${binary}
    DEPENDS ${F_SOURCES} ${ulvena_fuzz_headers}
    COMMENT "Building the fuzzer ${name} with clang++"
    VERBATIM)
  add_custom_target(${target}_build ALL DEPENDS ${binary})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${target}_corpus)
  set(options -max_total_time=20 -timeout=10 -rss_limit_mb=512 -print_final_stats=1)
  if(F_DICT)
    list(APPEND options -dict=${F_DICT})
  endif()
  list(APPEND options ${F_OPTIONS})
  # The corpus folder is made by a small shell wrapper; seed folders are only read.
  add_test(NAME ${name} COMMAND sh -c "mkdir -p \"$1\" && shift && exec \"$@\"" fuzz ${corpus} ${binary} ${options}
           ${corpus} ${F_CORPUS})
  # ctest builds the fuzzer first when a partial build left it out.
  add_test(NAME ${name}_build COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target}_build)
  set_tests_properties(${name}_build PROPERTIES FIXTURES_SETUP ${target}_fixture LABELS fuzz)
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz FIXTURES_REQUIRED ${target}_fixture)
endfunction()

# ulvena_include_root(TARGET DIR...): TARGET's include root, a folder of the build tree that holds only DIR...
# (paths from the repository root, e.g. src/renderer) as links to the sources. Every target includes from the
# repository root ("src/renderer/renderer.h"), but sees only its own root and those of the targets it links.
function(ulvena_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  foreach(dir ${ARGN})
    get_filename_component(parent ${root}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${ULVENA_ROOT}/${dir} ${root}/${dir} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
