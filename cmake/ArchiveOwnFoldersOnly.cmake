# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS): the
# .tar.gz is made again with only its files and the app's own folders. CPack
# adds an entry for every folder (bin/, share/, share/icons/...), and tar,
# unpacking into ~/.local or /opt, gives an existing folder the mode of its
# entry: ~/.local/share kept private (0700) would become 0755. Folders without
# an entry are made only where missing, and existing ones keep their mode.
set(_own_folders libexec/tidvane share/tidvane share/doc/tidvane)
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  set(_work "${_package}.contents")
  file(REMOVE_RECURSE "${_work}")
  file(MAKE_DIRECTORY "${_work}")
  execute_process(COMMAND tar -xzf "${_package}" -C "${_work}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${_work}" "${_work}/*")
  set(_entries "")
  foreach(_folder IN LISTS _own_folders)
    if(IS_DIRECTORY "${_work}/${_folder}")
      list(APPEND _entries "${_folder}")
    endif()
  endforeach()
  list(APPEND _entries ${_files})
  list(SORT _entries)
  list(JOIN _entries "\n" _listing)
  file(WRITE "${_work}.list" "${_listing}\n")
  execute_process(COMMAND tar --create --gzip --file "${_package}" --directory "${_work}" --no-recursion
                          --owner=0 --group=0 --numeric-owner --verbatim-files-from --files-from "${_work}.list"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${_work}" "${_work}.list")
endforeach()
