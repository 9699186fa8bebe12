# Fails when a file of a layer includes a header of a layer that comes later
# in the order below: each layer may use only the ones before it. A folder
# under src/ that is not in the order fails too, so a new layer is placed
# deliberately rather than left unchecked.
#
#   cmake -DSOURCE_DIR=<folder holding the layer folders> -P CheckLayerIncludes.cmake

set(_order platform model readcore readworker inspection readclient safety devtools analysis update
           services ui app)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "No such folder: ${SOURCE_DIR}")
endif()

set(_faults "")
file(GLOB _layers LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(_layer IN LISTS _layers)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${_layer}")
    continue()
  endif()
  list(FIND _order "${_layer}" _rank)
  if(_rank EQUAL -1)
    string(APPEND _faults "  src/${_layer}: a folder missing from the layer order\n")
    continue()
  endif()
  file(GLOB_RECURSE _files "${SOURCE_DIR}/${_layer}/*.h" "${SOURCE_DIR}/${_layer}/*.cpp")
  foreach(_file IN LISTS _files)
    file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    file(RELATIVE_PATH _shown "${SOURCE_DIR}" "${_file}")
    foreach(_line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" _target "${_line}")
      list(FIND _order "${_target}" _targetRank)
      if(_targetRank GREATER _rank)
        string(STRIP "${_line}" _line)
        string(APPEND _faults "  src/${_shown}: ${_line} (${_target} comes after ${_layer})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  message(FATAL_ERROR "Includes against the layer order (${_order}):\n${_faults}")
endif()
