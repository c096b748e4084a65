# libFuzzer target for the field read. Configure with clang and
# -DZEBSCAN_FUZZ=ON, then run for instance
#   field_read_fuzz -max_total_time=180 -max_len=512 CORPUS_DIR src/run/fuzz/seeds
# (CORPUS_DIR an empty directory of your own; the seeds are read only).
# The readers are compiled into the fuzz target itself so that libFuzzer's
# coverage instrumentation reaches them.
add_executable(field_read_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/field_read_fuzz.cpp ${ZEBSCAN_READING_SOURCES})
target_include_directories(field_read_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(field_read_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(field_read_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(field_read_fuzz PRIVATE zebscan_dos zebscan_options)
