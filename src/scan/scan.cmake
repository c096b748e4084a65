# Sources of the content-scan stages (extraction, listing parser, scan
# verdict, cleanup) and their tests.
set(_scan ${CMAKE_CURRENT_LIST_DIR})
list(APPEND ZEBSCAN_SCAN_SOURCES
  ${_scan}/cleanup.cpp
  ${_scan}/contents_listing.cpp
  ${_scan}/entry_fields.cpp
  ${_scan}/examination.cpp
  ${_scan}/extraction.cpp
  ${_scan}/name_correction.cpp
  ${_scan}/operator_pause.cpp
  ${_scan}/path_confinement.cpp
  ${_scan}/scan_verdict.cpp)
list(APPEND ZEBSCAN_SCAN_TESTS
  ${_scan}/cleanup_test.cpp
  ${_scan}/contents_listing_test.cpp
  ${_scan}/entry_fields_test.cpp
  ${_scan}/examination_test.cpp
  ${_scan}/extraction_test.cpp
  ${_scan}/name_correction_test.cpp
  ${_scan}/operator_pause_test.cpp
  ${_scan}/path_confinement_test.cpp
  ${_scan}/scan_test_drive.cpp
  ${_scan}/scan_verdict_test.cpp
  ${_scan}/stage_faults_test.cpp)

# libFuzzer target for the entry lines (clang only; the option is declared
# with the reading rules' fuzz target).
if(ZEBSCAN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  include(${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz.cmake)
endif()
