# The resource-section rewriter and the icon replacement, in memory.
mantaro_fuzz_target(fuzz_pe_rewriter ${CMAKE_CURRENT_LIST_DIR}/FuzzPeRewriter.cpp LIBS swfengine)
