# The extractors, the converters, the player's sound decoding and the
# thumbnail cache's index reader.
mantaro_fuzz_target(fuzz_extract ${CMAKE_CURRENT_LIST_DIR}/FuzzExtract.cpp LIBS swfengine)
mantaro_fuzz_target(fuzz_convert ${CMAKE_CURRENT_LIST_DIR}/FuzzConvert.cpp LIBS swfengine)
mantaro_fuzz_target(fuzz_sound ${CMAKE_CURRENT_LIST_DIR}/FuzzSound.cpp LIBS flashcore Qt6::Gui)
mantaro_fuzz_target(fuzz_thumbcache ${CMAKE_CURRENT_LIST_DIR}/FuzzThumbCache.cpp LIBS mantarogui Qt6::Widgets)
