# The ActionScript virtual machine over arbitrary action bytes.
mantaro_fuzz_target(fuzz_script ${CMAKE_CURRENT_LIST_DIR}/FuzzScript.cpp LIBS flashplayer Qt6::Gui)
