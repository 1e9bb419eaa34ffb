# Shared build settings and helpers for every folder of the project.

# Doubles are compared against knife-edged thresholds: never contract or
# reassociate floating point, never tune for the build machine.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(VX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(VX_FUZZ)
  # Coverage-guided fuzzing (clang only): every library is instrumented, the
  # fuzz programs link libFuzzer's driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The project's own code is held to warnings-as-errors (with the compiler
# the project is built with; other compilers only warn).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false -Wrestrict hits inside std::string at -O2 and above.
  set(VX_OWN_WARNINGS -Wall -Wextra -Werror -Wno-restrict)
  # Under the sanitizers its flow analysis also reports uninitialised reads
  # inside the standard library (std::regex, std::function) that are not there.
  if(VX_SANITIZE OR VX_TSAN)
    list(APPEND VX_OWN_WARNINGS -Wno-maybe-uninitialized)
  endif()
else()
  set(VX_OWN_WARNINGS -Wall -Wextra)
endif()

set_property(GLOBAL PROPERTY VX_LIBRARIES "")

# vx_library(NAME [DEPS lib...] [PUBLIC_LINK lib...])
# One static library made of every .cpp in the calling folder. A folder with
# no sources yet becomes an interface library, so later folders can name it.
function(vx_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_compile_options(${name} PRIVATE ${VX_OWN_WARNINGS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY VX_LIBRARIES ${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The one shared framework library that applications load: every static
# library of the project, whole.
function(vx_framework_library name)
  get_property(libs GLOBAL PROPERTY VX_LIBRARIES)
  file(WRITE ${CMAKE_BINARY_DIR}/vx_framework_stub.cpp "// The framework library is made of the project's static libraries.\n")
  add_library(${name} SHARED ${CMAKE_BINARY_DIR}/vx_framework_stub.cpp)
  # Every member of every library goes in, used or not; the libraries' own
  # dependencies, repeated after the whole-archive span, add nothing more.
  target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
  target_link_libraries(${name} PUBLIC ${libs})
endfunction()

# vx_test_environment(TARGET)
# Gives every test discovered from TARGET the variables of the test
# environment. The discovery flattens the lists among its PROPERTIES (a
# list value such as ENVIRONMENT would keep only its first entry), so the
# environment is set by a file of its own that ctest reads after the
# discovered tests, on the list of their names.
function(vx_test_environment target)
  set(environment "VX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VX_BINARY_DIR=${PROJECT_BINARY_DIR}")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${file}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# vx_test_folder(LIBS lib... [TIMEOUT seconds])
# Every *_test.cpp of the calling test folder becomes one test program named
# after the folder; every *_tsan_test.cpp goes into a second program that the
# ThreadSanitizer build runs (label "tsan"). Tests are discovered when run.
# With TIMEOUT, each test that runs longer fails (so a test of input that
# could hang fails instead of waiting). Every test gets VX_SOURCE_DIR and
# VX_BINARY_DIR in its environment.
function(vx_test_folder)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
  set(timeout)
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" tname "test_${rel}")
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB tsan CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_tsan_test.cpp)
  set(plain ${all})
  if(tsan)
    list(REMOVE_ITEM plain ${tsan})
  endif()
  if(plain AND NOT VX_TSAN)
    add_executable(${tname} ${plain})
    target_compile_options(${tname} PRIVATE ${VX_OWN_WARNINGS})
    target_link_libraries(${tname} PRIVATE vx_testsupport ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${tname} DISCOVERY_MODE PRE_TEST PROPERTIES ${timeout})
    vx_test_environment(${tname})
  endif()
  if(tsan)
    add_executable(${tname}_tsan ${tsan})
    target_compile_options(${tname}_tsan PRIVATE ${VX_OWN_WARNINGS})
    target_link_libraries(${tname}_tsan PRIVATE vx_testsupport ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${tname}_tsan DISCOVERY_MODE PRE_TEST PROPERTIES ${timeout} LABELS tsan)
    vx_test_environment(${tname}_tsan)
    set_property(GLOBAL APPEND PROPERTY VX_TSAN_TESTS ${tname}_tsan)
  endif()
endfunction()

# vx_benchmark(NAME source... LIBS lib...)
function(vx_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${VX_OWN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY VX_BENCHMARKS ${name})
endfunction()

# Adds every immediate sub-folder of the calling folder that has a
# CMakeLists.txt, so a new folder needs no edit of its parent.
function(vx_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
