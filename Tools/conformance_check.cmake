# conformance_check CORPUS LIST: the conformance gate over the shared trace and picture tests.
add_executable(conformance_check ${CMAKE_CURRENT_LIST_DIR}/ConformanceCheck/ConformanceCheck.cpp)
target_link_libraries(conformance_check PRIVATE corpusharness)
mantaro_warnings(conformance_check)
