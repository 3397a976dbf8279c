# cmake -DPROGRAMS="a;b" -DLINKED="program:target;..." -P headless_links.cmake:
# fails when a headless program links a widget, network or multimedia
# library through any of its libraries (LINKED, each program's link closure
# as CMake resolved it), or loads one at run time (ldd; the linker drops
# libraries nothing calls, so this is what the code itself reaches).
if(NOT PROGRAMS OR NOT LINKED)
  message(FATAL_ERROR "no programs to check")
endif()
foreach(entry IN LISTS LINKED)
  if(entry MATCHES "^([^:]+):(Qt6::(Widgets|Network|Multimedia)[A-Za-z]*)$")
    message(SEND_ERROR "${CMAKE_MATCH_1} links ${CMAKE_MATCH_2}")
  endif()
endforeach()
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE libs ERROR_VARIABLE err RESULT_VARIABLE rc)
  # A program ldd cannot read, or one that loads no Qt at all, proves nothing.
  if(NOT rc EQUAL 0 OR NOT libs MATCHES "libQt6Core")
    message(FATAL_ERROR "${program}: ldd gave no Qt libraries (${rc}) ${err}")
  endif()
  string(REGEX MATCHALL "libQt6(Widgets|Network|Multimedia)[A-Za-z]*" upper "${libs}")
  if(upper)
    list(REMOVE_DUPLICATES upper)
    message(SEND_ERROR "${program} loads ${upper}")
  else()
    message(STATUS "${program}: headless")
  endif()
endforeach()
