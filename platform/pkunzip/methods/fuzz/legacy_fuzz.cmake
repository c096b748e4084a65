# libFuzzer targets for the PKZIP 1.x expanders, one per method family:
#   pkunzip_shrink_fuzz, pkunzip_reduce_fuzz, pkunzip_implode_fuzz.
# Configure with clang and -DZEBSCAN_FUZZ=ON, then run for instance
#   pkunzip_implode_fuzz -max_total_time=120 -max_len=2048 CORPUS_DIR
# The expanders' sources are compiled into each target so that the
# coverage instrumentation reaches them.
set(LEGACY_EXPANDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../bit_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../implode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../output_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../reduce.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../shannon_fano.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../shrink.cpp)
foreach(method shrink reduce implode)
  set(target pkunzip_${method}_fuzz)
  add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/legacy_expander_fuzz.cpp
                 ${LEGACY_EXPANDER_SOURCES})
  string(SUBSTRING ${method} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${method} 1 -1 rest)
  target_compile_definitions(${target} PRIVATE FUZZ_EXPANDER=pkunzip::expand${first}${rest})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE zebscan_options)
endforeach()
