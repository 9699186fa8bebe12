# The update server's host, public key and domain tag are pasted into the
# program as C++ string literals: a quote or a backslash in one of them would
# change the generated source instead of being part of the text. Refused at
# configure time, and run on its own (cmake -P) by the tests.
function(tidvane_check_update_settings)
  foreach(_name TIDVANE_UPDATE_SERVER_HOST TIDVANE_UPDATE_PUBLIC_KEY TIDVANE_UPDATE_DOMAIN_TAG)
    set(_value "${${_name}}")
    string(FIND "${_value}" "\"" _quote)
    string(FIND "${_value}" "\\" _backslash)
    string(FIND "${_value}" "\n" _newline)
    string(FIND "${_value}" "\r" _return)
    if(NOT _quote EQUAL -1 OR NOT _backslash EQUAL -1 OR NOT _newline EQUAL -1 OR NOT _return EQUAL -1)
      message(FATAL_ERROR "${_name} must not hold quotes, backslashes or line breaks: ${_value}")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  tidvane_check_update_settings()
endif()
