# The rooms of the tree and which way they may include each other: app ->
# terminal, window, export, host, show; the front ends (terminal, window,
# export) -> host, render; window -> export too, for the PNG its picture key
# writes; host -> display; render -> display; show -> display.
# The browser page (web/) is a front end beside app: it plays the show on
# the machine, draws with the rasteriser, and takes from host what needs no
# operating system (the virtual clock, key scripts, the PC key table).
# A room that includes one it may not see stops the configure step, naming
# the file and the line.
set(VIF_ROOM_SEES_display "display")
set(VIF_ROOM_SEES_show    "show;display")
set(VIF_ROOM_SEES_render  "render;display")
set(VIF_ROOM_SEES_host    "host;display")
set(VIF_ROOM_SEES_terminal "terminal;host;render;display")
set(VIF_ROOM_SEES_window  "window;export;host;render;display")
set(VIF_ROOM_SEES_export  "export;host;render;display")
set(VIF_ROOM_SEES_app     "app;terminal;window;export;host;show;render;display")
set(VIF_ROOM_SEES_web     "web;host;show;render;display")

function(vif_check_rooms)
  foreach(room display show render host terminal window export app web)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/src/${room}/*.h ${PROJECT_SOURCE_DIR}/src/${room}/*.cpp
      ${PROJECT_SOURCE_DIR}/${room}/*.h ${PROJECT_SOURCE_DIR}/${room}/*.cpp)
    foreach(source ${sources})
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
      foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"/]+)(/[^\"]*)?\".*" "\\1" target "${line}")
        if(target MATCHES "\\.h$")
          continue()  # no folder: the config header, or one the build generates
        endif()
        if(NOT target IN_LIST VIF_ROOM_SEES_${room})
          file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
          message(FATAL_ERROR "${shown}: the ${room} room may not include ${target}/ "
                              "(${room} sees only: ${VIF_ROOM_SEES_${room}})\n  ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
