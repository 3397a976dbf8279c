# trace_check FOLDER: plays the movies of a folder of trace tests headless and compares their trace output.
add_executable(trace_check ${CMAKE_CURRENT_LIST_DIR}/TraceCheck/TraceCheck.cpp)
target_link_libraries(trace_check PRIVATE corpusharness)
mantaro_warnings(trace_check)
