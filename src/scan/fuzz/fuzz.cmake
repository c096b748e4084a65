# libFuzzer target for the entry lines of the contents listing. Configure
# with clang and -DZEBSCAN_FUZZ=ON, then run for instance
#   entry_line_fuzz -max_total_time=120 -max_len=256 CORPUS_DIR src/scan/fuzz/seeds
# (CORPUS_DIR an empty directory of your own; the seeds are read only).
# The parser's pure parts are compiled into the target itself so that the
# coverage instrumentation reaches them.
add_executable(entry_line_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/entry_line_fuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../entry_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../name_correction.cpp
  ${PROJECT_SOURCE_DIR}/src/run/number_read.cpp)
target_include_directories(entry_line_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(entry_line_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(entry_line_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(entry_line_fuzz PRIVATE zebscan_options)
