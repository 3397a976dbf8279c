# Movie builder for tests, benchmarks and the sample folder.
add_library(swfbuilder STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SwfBuilder/SwfBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwfBuilder/SwfBuilder.h
)
set_target_properties(swfbuilder PROPERTIES AUTOMOC OFF)
target_include_directories(swfbuilder PUBLIC ${CMAKE_CURRENT_LIST_DIR}/SwfBuilder)
target_link_libraries(swfbuilder PUBLIC swfengine ZLIB::ZLIB)
mantaro_warnings(swfbuilder)
