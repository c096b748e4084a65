# libFuzzer target for the ZIP checks: the layout reader, the structure
# check and the whole test command. Configure with clang and
# -DZEBSCAN_FUZZ=ON, make seeds with make_seeds.py, then run for instance
#   pkunzip_fuzz -max_total_time=180 -max_len=4096 -dict=fuzz/zip.dict CORPUS_DIR SEED_DIR
# (docs/pkunzip.md, Fuzzing). The library's sources are compiled into the
# target itself so that libFuzzer's coverage instrumentation reaches them.
get_target_property(PKUNZIP_FUZZ_SOURCES zebscan_pkunzip SOURCES)
add_executable(pkunzip_fuzz ${CMAKE_CURRENT_LIST_DIR}/pkunzip_fuzz.cpp ${PKUNZIP_FUZZ_SOURCES})
target_include_directories(pkunzip_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(pkunzip_fuzz PRIVATE -fsanitize=fuzzer,address,undefined
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(pkunzip_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(pkunzip_fuzz PRIVATE ${PKUNZIP_COMPRESSION_LIBS} Threads::Threads
                      zebscan_options)

# The Deflate64 expander alone, on raw streams (deflate64_fuzz.cpp):
#   deflate64_fuzz -max_total_time=180 -max_len=8192 CORPUS_DIR SEED_DIR
# with seeds from make_deflate64_seeds.py (raw streams 7-Zip wrote).
add_executable(deflate64_fuzz ${CMAKE_CURRENT_LIST_DIR}/deflate64_fuzz.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/methods/deflate64.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/methods/huffman_table.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/methods/bit_reader.cpp)
target_include_directories(deflate64_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(deflate64_fuzz PRIVATE -fsanitize=fuzzer,address,undefined
                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(deflate64_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(deflate64_fuzz PRIVATE zebscan_options)
