# make_samples DIR: writes the sample folder the run script opens.
add_executable(make_samples ${CMAKE_CURRENT_LIST_DIR}/make_samples.cpp)
set_target_properties(make_samples PROPERTIES AUTOMOC OFF)
target_link_libraries(make_samples PRIVATE fixtures swfengine)
mantaro_warnings(make_samples)
