# Runs at install time, after every other install rule: writes
# share/tidvane/installed-files, the list of the regular files this
# installation put into the prefix with their SHA-256, one
# "<digest>  <path below the prefix>" line each. The self-update replaces
# exactly these files and leaves everything else in the prefix alone.
#
# Also runs on its own (cmake -P) with INSTALLED_FILES_PREFIX and
# INSTALLED_FILES (a list of absolute paths) set, which the tests use.
if(DEFINED INSTALLED_FILES_PREFIX)
  set(_prefix "${INSTALLED_FILES_PREFIX}")
  set(_installed "${INSTALLED_FILES}")
else()
  set(_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(_installed "${CMAKE_INSTALL_MANIFEST_FILES}")
endif()
set(_list_path "share/tidvane/installed-files")

set(_lines "")
list(REMOVE_DUPLICATES _installed)
list(SORT _installed)
foreach(_file IN LISTS _installed)
  # A DESTDIR install records the staged paths; either way they lie below the prefix.
  cmake_path(IS_PREFIX _prefix "${_file}" NORMALIZE _inside)
  if(NOT _inside)
    message(FATAL_ERROR "Installed file outside the prefix ${_prefix}: ${_file}")
  endif()
  if(IS_SYMLINK "${_file}" OR IS_DIRECTORY "${_file}")
    continue()
  endif()
  file(RELATIVE_PATH _relative "${_prefix}" "${_file}")
  if(_relative STREQUAL _list_path)
    continue()
  endif()
  file(SHA256 "${_file}" _digest)
  string(APPEND _lines "${_digest}  ${_relative}\n")
endforeach()
file(WRITE "${_prefix}/${_list_path}" "${_lines}")
message(STATUS "Installing: ${_prefix}/${_list_path}")
