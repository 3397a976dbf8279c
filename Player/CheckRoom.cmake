# Fails when a file of the room ROOM includes a player header from a room
# that is neither ROOM nor one of BELOW. A room is the first folder under
# Player/ (Script/Classes/ is part of Script); Player/'s own files are Core.
# Run as: cmake -DROOM=Display "-DBELOW=Model" "-DSOURCES=a.cpp;a.h" -P CheckRoom.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed ${ROOM} ${BELOW})
set(faults "")
foreach(file IN LISTS SOURCES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"Player/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\"Player/([^\"]*)\".*" "\\1" included "${line}")
    if(included MATCHES "^([A-Za-z]+)/")
      set(room ${CMAKE_MATCH_1})
    else()
      set(room Core)
    endif()
    if(NOT room IN_LIST allowed)
      string(APPEND faults "\n  ${file}: Player/${included} is in ${room}, above ${ROOM}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "The player's ${ROOM} room may include only ${allowed}:${faults}")
endif()
