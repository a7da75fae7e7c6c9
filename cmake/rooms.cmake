# The rooms of the tree and which way they may include each other: app ->
# terminal, window, export, host, show; the front ends (terminal, window,
# export) -> host, encode, render; window -> export too, for the PNG its
# picture key writes; encode (what turns a picture into bytes) -> render;
# host -> display; render -> display; show -> display.
# The terminal front end is four rooms, each on the one before: the pixel
# view -> the cell view (the screen DOS left stays cells) -> the terminal ->
# its start-up questions (what to ask, the bytes, the reply parser and what
# the answers decide; what was learnt, which the views read), which need no
# terminal to run: the session that asks them is the terminal room's.
# The recorder (record/) writes what the terminal front end sends, with its
# times, to a file: it stands beside the front ends, on the terminal's output.
# The browser page (web/) is a front end beside app: it plays the show on
# the machine, draws with the rasteriser, and takes from host what needs no
# operating system (the virtual clock, key scripts, the PC key table).
# A room that includes one it may not see stops the configure step, naming
# the file and the line. A room is a folder of src/ (or web/); a folder
# inside a room belongs to it unless it is a room of its own.
set(VIF_ROOMS display show render encode host terminal/questions terminal terminal/cells terminal/pixels terminal/symbols record window export app web)
set(VIF_ROOM_SEES_display "display")
set(VIF_ROOM_SEES_show    "show;display")
set(VIF_ROOM_SEES_render  "render;display")
set(VIF_ROOM_SEES_encode  "encode;render;display")
set(VIF_ROOM_SEES_host    "host;display")
set(VIF_ROOM_SEES_terminal/questions "terminal/questions;display")
set(VIF_ROOM_SEES_terminal "terminal;terminal/questions;host;encode;display")
set(VIF_ROOM_SEES_terminal/cells "terminal/cells;terminal;terminal/questions;host;encode;display")
set(VIF_ROOM_SEES_terminal/pixels "terminal/pixels;terminal/cells;terminal;terminal/questions;host;encode;render;display")
set(VIF_ROOM_SEES_terminal/symbols "terminal/symbols;terminal/cells;terminal;terminal/questions;host;encode;render;display")
set(VIF_ROOM_SEES_record  "record;terminal;host;encode;display")
set(VIF_ROOM_SEES_window  "window;export;host;encode;render;display")
set(VIF_ROOM_SEES_export  "export;host;encode;render;display")
set(VIF_ROOM_SEES_app     "app;terminal;terminal/cells;terminal/pixels;terminal/symbols;terminal/questions;record;window;export;host;show;encode;render;display")
set(VIF_ROOM_SEES_web     "web;host;show;render;display")

# The room a path (below src/, or an include's name) is in: the longest room
# name it starts with; empty where it is in none.
function(vif_room_of path out)
  set(found "")
  foreach(room ${VIF_ROOMS})
    string(LENGTH "${room}/" length)
    string(SUBSTRING "${path}" 0 ${length} prefix)
    string(LENGTH "${found}" found_length)
    if(prefix STREQUAL "${room}/" AND length GREATER found_length)
      set(found "${room}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(vif_check_rooms)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp
    ${PROJECT_SOURCE_DIR}/web/*.h ${PROJECT_SOURCE_DIR}/web/*.cpp)
  foreach(source ${sources})
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
    string(REGEX REPLACE "^src/" "" below_src "${shown}")
    vif_room_of("${below_src}" room)
    if(room STREQUAL "")
      continue()  # the config header's template
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" name "${line}")
      if(NOT name MATCHES "/")
        continue()  # no folder: the config header, or one the build generates
      endif()
      vif_room_of("${name}" target)
      if(target STREQUAL "")
        string(REGEX REPLACE "/.*" "" target "${name}")
      endif()
      if(NOT target IN_LIST VIF_ROOM_SEES_${room})
        message(FATAL_ERROR "${shown}: the ${room} room may not include ${target}/ "
                            "(${room} sees only: ${VIF_ROOM_SEES_${room}})\n  ${line}")
      endif()
    endforeach()
  endforeach()
endfunction()
