# Sources of the content-scan stages (extraction, listing parser, scan
# verdict, cleanup) and their tests.
list(APPEND ZEBSCAN_SCAN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/not_yet_built.cpp)
