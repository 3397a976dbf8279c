# hostile_fixtures DIR: the hostile movies, page and annotated movie that
# Tests/Hostile/run_hostile.sh opens in every program.
add_executable(hostile_fixtures ${CMAKE_CURRENT_LIST_DIR}/hostile_fixtures.cpp)
set_target_properties(hostile_fixtures PROPERTIES AUTOMOC OFF)
target_link_libraries(hostile_fixtures PRIVATE fixtures drovanecore)
mantaro_warnings(hostile_fixtures)
