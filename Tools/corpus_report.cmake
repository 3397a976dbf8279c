# corpus_report FOLDER [options]: one JSON line of facts per regular file
# under FOLDER. Every Tools/CorpusReport/*.cpp adds its own fields through
# ReportFields.h; a Tools/CorpusReport/*.cmake beside them may link more.
file(GLOB corpus_report_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CorpusReport/*.cpp)
add_executable(corpus_report ${corpus_report_sources})
set_target_properties(corpus_report PROPERTIES AUTOMOC OFF)
target_link_libraries(corpus_report PRIVATE swfengine)
mantaro_warnings(corpus_report)

file(GLOB corpus_report_extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CorpusReport/*.cmake)
foreach(f ${corpus_report_extras})
  include(${f})
endforeach()
