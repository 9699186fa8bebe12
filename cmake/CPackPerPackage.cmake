# Included by cpack once per package it makes, before the install rules run:
# tells them which package they fill (TIDVANE_PACKAGE, "deb" or "archive").
# The .deb, for /usr, carries the desktop entry the menus read; the .tar.gz,
# a prefix unpacked anywhere, carries instead the command that removes it,
# and the app writes its menu entry with that prefix's path when it starts.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{TIDVANE_PACKAGE} "deb")
else()
  set(ENV{TIDVANE_PACKAGE} "archive")
endif()
