# glass_demo [MOVIE] [--draw-all] [--properties] [--shot OUT.png] [--pdf OUT.pdf]: the glass
# panel over the player, with every drawing tool (a try-out, not installed).
add_executable(glass_demo ${CMAKE_CURRENT_LIST_DIR}/GlassDemo/GlassDemo.cpp)
target_link_libraries(glass_demo PRIVATE glasspanel graphicmanager flashplayer platform Qt6::Widgets Qt6::PrintSupport)
mantaro_warnings(glass_demo)
