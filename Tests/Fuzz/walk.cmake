# The movie buffer and tag walk (InputScript, TagWalk).
mantaro_fuzz_target(fuzz_walk ${CMAKE_CURRENT_LIST_DIR}/FuzzWalk.cpp LIBS swfengine)
