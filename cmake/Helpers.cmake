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
