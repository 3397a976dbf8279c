# The annotation stream and the annotation tag in a movie.
mantaro_fuzz_target(fuzz_annotation ${CMAKE_CURRENT_LIST_DIR}/FuzzAnnotation.cpp LIBS drovanecore Qt6::Gui Qt6::Widgets)
