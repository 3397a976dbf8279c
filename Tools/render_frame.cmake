# render_frame MOVIE FRAME OUT.png [WIDTH HEIGHT]: one frame of a movie as a picture.
add_executable(render_frame ${CMAKE_CURRENT_LIST_DIR}/RenderFrame/RenderFrame.cpp)
target_link_libraries(render_frame PRIVATE flashcore Qt6::Gui)
mantaro_warnings(render_frame)
