# Sources compiled in batches (of TIDVANE_UNITY_BATCH_SIZE), one translation unit each, for the targets
# whose sources are mostly headers (Qt's, QCoro's, GoogleTest's, the JSON
# library's, the layers'): the test programs, the services and the screens.
# The headers are then compiled once per batch. A batch's sources share one
# namespace scope, so in such a target a name must not be declared at
# namespace scope in two sources, even inside an anonymous namespace: the
# compiler reports the second when the two are alike, but a function with
# other parameters would become an overload, and a call in one file could
# take the other file's function. scripts/check-unity-names checks that rule
# in CI's -O0 build.
# g++ leaves out -Wsubobject-linkage for types of the file it compiles but not
# for those of an included one, and in a batch every source is included: a
# coroutine frame holding a file-local type would be reported.
# A build made once from nothing (CI's) takes larger batches: each batch also
# generates its own copy of every template it uses (GoogleTest's, Qt's, the
# standard library's), and 24 sources a batch took a quarter less processor
# time than 8. An edit compiles its whole batch again, so a build that is
# compiled again and again keeps 8.
set(TIDVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the batched targets")
function(tidvane_batched_sources target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TIDVANE_UNITY_BATCH_SIZE})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# One static library per layer. Sources are globbed so that adding a file to a
# layer never needs an edit of a shared CMakeLists.
function(tidvane_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp")
  if(_sources)
    add_library(tidvane_${name} STATIC ${_sources})
    target_include_directories(tidvane_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(tidvane_${name} PUBLIC ${ARG_DEPS})
  else()
    # Header-only until its first source file arrives.
    add_library(tidvane_${name} INTERFACE)
    target_include_directories(tidvane_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(tidvane_${name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(tidvane::${name} ALIAS tidvane_${name})
endfunction()

# An installed program: its own calls fortified where the compiler knows the
# sizes (optimised builds only, where the checks exist), relocations read-only
# and bound at start. The layers' objects are compiled without the fortified
# calls still: turning them on for every object is a project-wide flag change.
function(tidvane_harden target)
  if(NOT TIDVANE_SANITIZE AND NOT TIDVANE_FUZZ)
    target_compile_definitions(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
  set_target_properties(${target} PROPERTIES TIDVANE_INSTALLED ON)
endfunction()

# How a test program is compiled, both for the build's processor time (test
# sources were half of it):
# - in batches of its sources, as the layers' (above), with GoogleTest's
#   headers among those compiled once per batch;
# - at -O1 in optimised builds: a test's own code only sets up and compares,
#   the code under test comes from the layers' libraries at the build's level,
#   and -O2 took twice as long on the test sources.
function(tidvane_test_program target)
  tidvane_batched_sources(${target})
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
endfunction()

# One GoogleTest program per layer, from every *_test.cpp under tests/<layer>/.
# NO_GTEST_MAIN: the program brings its own main (a Qt application around GoogleTest).
function(tidvane_layer_tests name)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*/*.cpp")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name}_tests ${_sources})
  if(ARG_NO_GTEST_MAIN)
    set(_main GTest::gtest)
  else()
    set(_main tidvane_test_main)
  endif()
  target_link_libraries(${name}_tests PRIVATE tidvane_test_support ${ARG_DEPS} GTest::gmock ${_main})
  tidvane_test_program(${name}_tests)
  if(TARGET tidvane::${name})
    target_link_libraries(${name}_tests PRIVATE tidvane::${name})
  endif()
  # The label names the layer, so a run can take one layer's tests (ctest -L).
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TIDVANE_BUILD_DIR=${PROJECT_BINARY_DIR}" LABELS ${name})
endfunction()
