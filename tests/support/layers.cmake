# Each folder includes only the folders below it: the engine nothing of the program, the
# catalogue and panel nothing of the session or the interface, the session nothing of the
# interface, the players and the kit nothing of the application's interface above them.
# Run as: cmake -DROOT=<source dir> -P layers.cmake; fails naming every include that breaks it.
set(_rules
  "platform|core/ app/ ui/ tools/"
  "core|app/ ui/"
  "app|ui/"
  "ui/player|ui/kit/ ui/shell/ ui/input/ ui/update/ ui/external_player/ ui/screens/"
  "ui/kit|ui/shell/ ui/input/ ui/update/ ui/external_player/ ui/screens/")
set(_faults "")
foreach(_rule ${_rules})
  string(REPLACE "|" ";" _parts "${_rule}")
  list(GET _parts 0 _folder)
  list(GET _parts 1 _below)
  string(REPLACE " " ";" _forbidden "${_below}")
  file(GLOB_RECURSE _files "${ROOT}/${_folder}/*.h" "${ROOT}/${_folder}/*.cpp")
  foreach(_file ${_files})
    file(STRINGS "${_file}" _includes REGEX "^#include \"")
    foreach(_line ${_includes})
      foreach(_prefix ${_forbidden})
        if(_line MATCHES "^#include \"${_prefix}")
          file(RELATIVE_PATH _rel "${ROOT}" "${_file}")
          string(APPEND _faults "\n  ${_rel}: ${_line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(_faults)
  message(FATAL_ERROR "includes that reach a folder above their own:${_faults}")
endif()
