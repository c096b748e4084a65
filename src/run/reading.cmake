# Sources of the shared reading rules (field read, line read, number read).
list(APPEND ZEBSCAN_RUN_SOURCES)
list(APPEND ZEBSCAN_RUN_TESTS)
