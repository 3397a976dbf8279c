# cmake -DSOURCE_DIR=... -P player_includes.cmake: the player's folders only
# look down. The core (Player/ itself and its rooms from Model/ up to Script/)
# includes nothing from the folders above it and no widget, network or
# multimedia header; the network and audio folders include nothing from the
# widget. The order of the core's own rooms is checked as each one builds.
function(check_folder folder forbidden)
  file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  if(NOT files)
    message(FATAL_ERROR "no sources under ${folder}")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "${forbidden}")
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        message(SEND_ERROR "${name}: ${line}")
      endif()
    endforeach()
  endforeach()
  list(LENGTH files count)
  message(STATUS "${folder}: ${count} files checked")
endfunction()

set(qt_upper "<(QtWidgets|QtNetwork|QtMultimedia[A-Za-z]*)/|<Q(Widget|Application|Network[A-Za-z]*|Audio[A-Za-z]*|MediaDevices|MediaPlayer|Tcp[A-Za-z]*|Ssl[A-Za-z]*)>")
foreach(room "" /Model /Media /Display /Render /Script /Script/Classes)
  check_folder(Player${room} "\"Player/(Widget|Net|Audio)/|${qt_upper}")
endforeach()
check_folder(Player/Net "\"Player/(Widget|Audio)/")
check_folder(Player/Audio "\"Player/(Widget|Net)/")
