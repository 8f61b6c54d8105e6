# Small helpers shared by the packages, tools and tests.

# ulvena_test(NAME SOURCES... [LIBS libs...] [LABELS gpu|display ...]): one GoogleTest executable registered with CTest.
# The sanitizer build leaves out the tests on the GPU and the display (its pass runs neither).
function(ulvena_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(ULVENA_SANITIZE AND ("display" IN_LIST T_LABELS OR "gpu" IN_LIST T_LABELS))
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  ulvena_own_root(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE ULVENA_SOURCE_DIR="${ULVENA_ROOT}" ULVENA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The test code itself is compiled at -O1 with line tables: the code under test keeps its own flags, and the
  # tests build in about half the time.
  target_compile_options(${name} PRIVATE -O1 -g1)
  # Tests on the (software) GPU take all cores each: they never run beside one another.
  if("display" IN_LIST T_LABELS OR "gpu" IN_LIST T_LABELS)
    set(lock RESOURCE_LOCK gpu)
  else()
    set(lock "")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${T_LABELS}" ${lock})
endfunction()

# ulvena_benchmark(NAME SOURCES... LIBS libs...): a Google Benchmark executable (not run by ctest), built by the
# target `benchmarks` rather than by default; the sanitizer build has none.
add_custom_target(benchmarks)
function(ulvena_benchmark name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(ULVENA_SANITIZE)
    return()
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  ulvena_own_root(${name})
  add_dependencies(benchmarks ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE ULVENA_SOURCE_DIR="${ULVENA_ROOT}" ULVENA_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# ulvena_before_game_tests(TOOL): the game's tests run TOOL, so it is built with them (bound once the top folder,
# where the tests are made, is read).
function(ulvena_before_game_tests tool)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${ULVENA_ROOT}]] CALL _ulvena_before_game_tests [[${tool}]])")
endfunction()
function(_ulvena_before_game_tests tool)
  if(TARGET ulvena_tests)
    add_dependencies(ulvena_tests ${tool})
  endif()
endfunction()

# ulvena_missing_test(NAME REASON): registered in place of a test whose tool is missing. It fails with the reason,
# so that a machine without the tool never passes by testing less.
function(ulvena_missing_test name reason)
  add_test(NAME ${name} COMMAND sh -c "echo '${name}: ${reason}' >&2; exit 1")
endfunction()

# ulvena_fuzzer(NAME SOURCES... [CORPUS dirs...] [DICT file] [FLAGS flags...] [OPTIONS libfuzzer-options...]):
# a libFuzzer target built by clang++ (g++ has no libFuzzer) with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the CTest test NAME that runs it for 20 seconds over a corpus in the build tree seeded from the CORPUS
# folders: no crash, no hang (10 s per input), at most 512 MB unless OPTIONS say otherwise. FLAGS are compiler
# flags, except -l and -L ones, which go to the link. Without clang++ the test is still registered, and fails.
# Each source is compiled once into an object that every fuzzer naming it with the same flags shares.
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
  string(MAKE_C_IDENTIFIER ${name} target)
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${target})
  # The objects and the link are made at the end of the top folder, where every fuzzer's objects are known, so
  # that a source two fuzzers share has one rule.
  set_property(GLOBAL PROPERTY ULVENA_FUZZER_${target}_BINARY ${binary})
  set_property(GLOBAL PROPERTY ULVENA_FUZZER_${target}_SOURCES ${F_SOURCES})
  set_property(GLOBAL PROPERTY ULVENA_FUZZER_${target}_FLAGS ${F_FLAGS})
  # (A deferred call reads its arguments when it runs: the name is bound now.)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _ulvena_fuzzer_build [[${target}]])")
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

function(_ulvena_fuzzer_build target)
  get_property(binary GLOBAL PROPERTY ULVENA_FUZZER_${target}_BINARY)
  get_property(sources GLOBAL PROPERTY ULVENA_FUZZER_${target}_SOURCES)
  get_property(flags GLOBAL PROPERTY ULVENA_FUZZER_${target}_FLAGS)
  set(compile_flags "")
  set(link_flags "")
  foreach(flag ${flags})
    if(flag MATCHES "^-[lL]")
      list(APPEND link_flags ${flag})
    else()
      list(APPEND compile_flags ${flag})
    endif()
  endforeach()
  set(common -std=c++20 -O1 -g -fno-sanitize-recover=all -ffp-contract=off)
  set(objects "")
  foreach(source ${sources})
    string(MD5 key "${source};${compile_flags}")
    string(SUBSTRING ${key} 0 12 key)
    get_filename_component(stem ${source} NAME_WE)
    set(object ${CMAKE_BINARY_DIR}/fuzz_objects/${stem}_${key}.o)
    get_property(made GLOBAL PROPERTY ULVENA_FUZZ_OBJECT_${key})
    if(NOT made)
      set_property(GLOBAL PROPERTY ULVENA_FUZZ_OBJECT_${key} TRUE)
      add_custom_command(
        OUTPUT ${object}
        COMMAND ${ULVENA_CLANGXX} ${common} -fsanitize=fuzzer-no-link,address,undefined -I${ULVENA_ROOT}
                ${compile_flags} -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source}
        DEPFILE ${object}.d
        COMMENT "Compiling ${stem} for the fuzzers with clang++"
        VERBATIM)
    endif()
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${ULVENA_CLANGXX} -fsanitize=fuzzer,address,undefined ${objects} ${link_flags} -o ${binary}
    DEPENDS ${objects}
    COMMENT "Linking the fuzzer ${target} with clang++"
    VERBATIM)
  add_custom_target(${target}_build ALL DEPENDS ${binary})
endfunction()

# _ulvena_link_root(ROOT DIR...): the folder ROOT of the build tree, holding only DIR... (paths from the repository
# root, e.g. src/renderer) as links to the sources.
function(_ulvena_link_root root)
  foreach(dir ${ARGN})
    get_filename_component(parent ${root}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${ULVENA_ROOT}/${dir} ${root}/${dir} SYMBOLIC)
  endforeach()
endfunction()

# ulvena_include_root(TARGET DIR...): TARGET's include root, a folder of the build tree that holds only DIR...
# Every target includes from the repository root ("src/renderer/renderer.h"), but sees only its own root and
# those of the targets it links.
function(ulvena_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  _ulvena_link_root(${root} ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# ulvena_own_root(TARGET [DIR...]): for a test, benchmark or tool, the include root of its own folder (the folder
# of the CMakeLists.txt that makes it, e.g. tests or corvale, whose tests may use the package's inner headers)
# and of the folders DIR..., seen by TARGET alone.
function(ulvena_own_root target)
  file(RELATIVE_PATH own ${ULVENA_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  _ulvena_link_root(${root} ${own} ${ARGN})
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# ulvena_package(NAME SOURCES...): the package library NAME. Its own sources see the whole package folder
# ("NAME/src/..."); every target that links it sees only its public header NAME/NAME.h, generated into a folder
# of its own with the inner headers it includes written in (cmake/PublicHeader.cmake). An include of
# "NAME/src/..." outside the package is then no file at all: it fails to compile.
function(ulvena_package name)
  add_library(${name} STATIC ${ARGN})
  set(inner ${CMAKE_BINARY_DIR}/include_roots/${name})
  _ulvena_link_root(${inner} ${name})
  set(public ${CMAKE_BINARY_DIR}/include_roots/${name}_public)
  set(header ${public}/${name}/${name}.h)
  file(GLOB_RECURSE inner_headers CONFIGURE_DEPENDS ${ULVENA_ROOT}/${name}/src/*.h)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DROOT=${ULVENA_ROOT} -DPACKAGE=${name} -DOUT=${header}
            -P ${ULVENA_ROOT}/cmake/PublicHeader.cmake
    DEPENDS ${ULVENA_ROOT}/${name}/${name}.h ${inner_headers} ${ULVENA_ROOT}/cmake/PublicHeader.cmake
    COMMENT "Writing the public header of ${name}"
    VERBATIM)
  add_custom_target(${name}_public_header DEPENDS ${header})
  add_dependencies(${name} ${name}_public_header)
  target_include_directories(${name} PRIVATE ${inner} INTERFACE ${public})
endfunction()

# ulvena_test_helpers(NAME DIR LIBS...): the interface library NAME for the test helpers in DIR (e.g.
# pendrik/tests), seen only by the tests that link it.
function(ulvena_test_helpers name dir)
  add_library(${name} INTERFACE)
  ulvena_include_root(${name} ${dir})
  target_link_libraries(${name} INTERFACE ${ARGN})
endfunction()
