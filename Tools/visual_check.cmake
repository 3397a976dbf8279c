# visual_check FOLDER: plays the movies of a folder of picture tests and compares them.
add_executable(visual_check ${CMAKE_CURRENT_LIST_DIR}/VisualCheck/VisualCheck.cpp)
target_link_libraries(visual_check PRIVATE corpusharness)
mantaro_warnings(visual_check)
