# Installing the suite: the programs into bin/, the program-folder data
# (Data/, Templates/, Help/) into share/mantaro/, where the programs look
# for it beside their bin/ folder, and for each program a desktop entry and
# an icon of its own (Packaging/icons/<program>.svg).
#
#   mantaro_install_program(<target> NAME <shown name> COMMENT <text>
#       [GENERIC_NAME <text>] [CATEGORIES <list;>] [MIME_TYPES <list;>]
#       [EXEC_ARGS <args>])

include(GNUInstallDirs)

# Installed programs carry no debug information, whatever the build type:
# the build folder keeps it for debugging, a package or a prefix does not
# need hundreds of megabytes of it. (cmake --install --strip does the same;
# this makes it the default.)
install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")

function(mantaro_install_program target)
  cmake_parse_arguments(ARG "" "NAME;GENERIC_NAME;COMMENT;EXEC_ARGS" "CATEGORIES;MIME_TYPES" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  if(NOT ARG_GENERIC_NAME)
    set(ARG_GENERIC_NAME "${ARG_NAME}")
  endif()
  if(NOT ARG_CATEGORIES)
    set(ARG_CATEGORIES "Utility")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(ARG_EXEC "${target}")
  if(ARG_EXEC_ARGS)
    string(APPEND ARG_EXEC " ${ARG_EXEC_ARGS}")
  endif()
  set(ARG_ICON "${target}")
  list(JOIN ARG_CATEGORIES ";" ARG_CATEGORIES)
  string(APPEND ARG_CATEGORIES ";")
  set(ARG_MIME_LINE "")
  if(ARG_MIME_TYPES)
    list(JOIN ARG_MIME_TYPES ";" mime)
    set(ARG_MIME_LINE "MimeType=${mime};")
  endif()
  set(entry ${CMAKE_BINARY_DIR}/desktop/${target}.desktop)
  configure_file(${PROJECT_SOURCE_DIR}/Packaging/program.desktop.in ${entry} @ONLY)
  install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/Packaging/icons/${target}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endfunction()

# The program folder's data, as laid out in the build's bin/ folder.
function(mantaro_install_program_data bin_dir)
  foreach(folder Data Templates Help)
    install(DIRECTORY ${bin_dir}/${folder}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mantaro/${folder})
  endforeach()
endfunction()
