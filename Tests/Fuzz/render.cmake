# The player's movie parser and renderer.
mantaro_fuzz_target(fuzz_render ${CMAKE_CURRENT_LIST_DIR}/FuzzRender.cpp LIBS flashcore Qt6::Gui)
