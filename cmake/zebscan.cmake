# Shared build settings: warnings, sanitizers, output locations, and the
# helpers for programs, unit tests and fuzz targets.

set(ZEBSCAN_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(ZEBSCAN_TOOL_DIR ${CMAKE_BINARY_DIR}/libexec/zebscan)

add_library(zebscan_options INTERFACE)
# One include root, the repository's: every project header is included by
# its path from there ("platform/dos/file.h", "src/run/run.h"), so that no
# name can mean two files.
target_include_directories(zebscan_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(zebscan_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                       -Wconversion -Wno-sign-conversion)
# GCC 12 reports -Wrestrict falsely for std::string concatenation at -O2
# and above (GCC bug 105329), so that warning is left out there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(zebscan_options INTERFACE -Wno-restrict)
endif()
if(ZEBSCAN_WERROR)
  target_compile_options(zebscan_options INTERFACE -Werror)
endif()
if(ZEBSCAN_SANITIZE)
  target_compile_options(zebscan_options INTERFACE -fsanitize=address,undefined
                         -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(zebscan_options INTERFACE -fsanitize=address,undefined)
endif()

# zebscan_program(NAME TOOL|BIN SOURCES...): a program placed where the
# system expects it, in bin/ or in the tool directory libexec/zebscan/.
function(zebscan_program name place)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zebscan_options)
  if(place STREQUAL "TOOL")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZEBSCAN_TOOL_DIR})
    install(TARGETS ${name} RUNTIME DESTINATION libexec/zebscan)
  else()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ZEBSCAN_BIN_DIR})
    install(TARGETS ${name} RUNTIME DESTINATION bin)
  endif()
endfunction()

# zebscan_unit_test(NAME SOURCES... [LIBS libs...] [PROGRAMS targets...]):
# a GoogleTest program registered with CTest under the label "unit",
# linked with the test-support library. PROGRAMS are the programs the test
# starts: building the test builds them, so that
# `cmake --build BUILD --target NAME` alone gives a test that can run.
# Every unit test is built into unit-tests/ of the build tree, beside bin/,
# so that ../libexec/zebscan is the tool directory for it as for the system.
function(zebscan_unit_test name)
  if(NOT ZEBSCAN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS;PROGRAMS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/unit-tests)
  target_link_libraries(${name} PRIVATE zebscan_options ${T_LIBS} zebscan_test_support
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZEBSCAN_TOOL_DIR="${ZEBSCAN_TOOL_DIR}" ZEBSCAN_BIN_DIR="${ZEBSCAN_BIN_DIR}")
  if(T_PROGRAMS)
    add_dependencies(${name} ${T_PROGRAMS})
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()

# zebscan_fuzz_target(NAME SOURCES...): a libFuzzer program (clang only,
# with -DZEBSCAN_FUZZ=ON), built into fuzz/ of the build tree. The code
# under test is compiled into the target itself, from SOURCES, so that the
# coverage instrumentation reaches it.
function(zebscan_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE zebscan_options)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
set(ZEBSCAN_BUILD_FUZZ OFF)
if(ZEBSCAN_FUZZ)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(ZEBSCAN_BUILD_FUZZ ON)
  else()
    message(WARNING "ZEBSCAN_FUZZ needs clang; the fuzz targets are left out")
  endif()
endif()
# Clang before 15 lacks the builtin that libstdc++'s std::source_location
# needs, so the tree would fail half way; say so at once. scripts/test.sh
# builds the fuzz targets with clang-16.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
  message(FATAL_ERROR "clang ${CMAKE_CXX_COMPILER_VERSION} cannot build this tree (no "
                      "std::source_location); use clang 15 or later, e.g. "
                      "CC=clang-16 CXX=clang++-16")
endif()
