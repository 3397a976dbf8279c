# The corpus test harness trace_check, visual_check and conformance_check share.
add_library(corpusharness STATIC ${CMAKE_CURRENT_LIST_DIR}/Harness/CorpusHarness.cpp ${CMAKE_CURRENT_LIST_DIR}/Harness/CorpusHarness.h
  ${CMAKE_CURRENT_LIST_DIR}/Harness/StandIns.cpp ${CMAKE_CURRENT_LIST_DIR}/Harness/StandIns.h)
target_include_directories(corpusharness PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corpusharness PUBLIC flashcore Qt6::Gui)
mantaro_warnings(corpusharness)
