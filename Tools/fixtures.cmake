# Fixture builders (movies, executables, scripts) for tests, benchmarks and the sample folder.
add_library(fixtures STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Fixtures/SwfBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Fixtures/SwfBuilder.h
  ${CMAKE_CURRENT_LIST_DIR}/Fixtures/ActionCodes.h
  ${CMAKE_CURRENT_LIST_DIR}/Fixtures/PeBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Fixtures/PeBuilder.h
  ${CMAKE_CURRENT_LIST_DIR}/Fixtures/ScriptGenerator.h
  ${CMAKE_CURRENT_LIST_DIR}/Fixtures/ScriptAssembler.h
)
set_target_properties(fixtures PROPERTIES AUTOMOC OFF)
target_link_libraries(fixtures PUBLIC swfengine ZLIB::ZLIB)
mantaro_warnings(fixtures)
