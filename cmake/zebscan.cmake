# Shared build settings: warnings, sanitizers, output locations, test helper.

set(ZEBSCAN_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(ZEBSCAN_TOOL_DIR ${CMAKE_BINARY_DIR}/libexec/zebscan)

add_library(zebscan_options INTERFACE)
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

# zebscan_unit_test(NAME SOURCES... LIBS libs...): a GoogleTest program
# registered with CTest under the label "unit".
function(zebscan_unit_test name)
  if(NOT ZEBSCAN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE zebscan_options ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZEBSCAN_TOOL_DIR="${ZEBSCAN_TOOL_DIR}" ZEBSCAN_BIN_DIR="${ZEBSCAN_BIN_DIR}")
  gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()
