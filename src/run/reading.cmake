# Sources of the shared reading rules (field read, line read, end of a
# text file, number read).
set(ZEBSCAN_READING_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/field_read.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/line_read.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/number_read.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_end.cpp)
list(APPEND ZEBSCAN_RUN_SOURCES ${ZEBSCAN_READING_SOURCES})
list(APPEND ZEBSCAN_RUN_TESTS
  ${CMAKE_CURRENT_SOURCE_DIR}/field_read_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/line_read_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/number_read_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_end_test.cpp)

# libFuzzer target for the field read (and the line and number reads on
# the same input); clang only.
option(ZEBSCAN_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(ZEBSCAN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz.cmake)
endif()
