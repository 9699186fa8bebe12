# Runs at install time, after every other install rule: writes
# share/tidvane/installed-files, the list of the regular files this
# installation put into the prefix with their SHA-256, one
# "<digest>  <path below the prefix>" line each. The self-update replaces
# exactly these files and leaves everything else in the prefix alone.
#
# Also runs on its own (cmake -P) with INSTALLED_FILES_PREFIX and
# INSTALLED_FILES (a list of absolute paths below it) set, which the tests use.
if(DEFINED INSTALLED_FILES_PREFIX)
  set(_prefix "${INSTALLED_FILES_PREFIX}")
  set(_staging "")
  set(_installed "${INSTALLED_FILES}")
else()
  set(_prefix "${CMAKE_INSTALL_PREFIX}")
  # With DESTDIR the files are staged below it, and recorded without it.
  set(_staging "$ENV{DESTDIR}")
  set(_installed "${CMAKE_INSTALL_MANIFEST_FILES}")
endif()
set(_list_path "share/tidvane/installed-files")

set(_lines "")
list(REMOVE_DUPLICATES _installed)
list(SORT _installed)
foreach(_file IN LISTS _installed)
  cmake_path(IS_PREFIX _prefix "${_file}" NORMALIZE _inside)
  if(NOT _inside)
    message(FATAL_ERROR "Installed file outside the prefix ${_prefix}: ${_file}")
  endif()
  set(_staged "${_staging}${_file}")
  if(IS_SYMLINK "${_staged}" OR IS_DIRECTORY "${_staged}")
    continue()
  endif()
  file(RELATIVE_PATH _relative "${_prefix}" "${_file}")
  if(_relative STREQUAL _list_path)
    continue()
  endif()
  file(SHA256 "${_staged}" _digest)
  string(APPEND _lines "${_digest}  ${_relative}\n")
endforeach()
file(WRITE "${_staging}${_prefix}/${_list_path}" "${_lines}")
message(STATUS "Installing: ${_staging}${_prefix}/${_list_path}")
