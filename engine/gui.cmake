# The engine's window code: the directory and file-type dialog, the name-conflict dialog and the
# renaming job, which joins the renaming core to the main window.
target_sources(pelrin_gui PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tdlg1.h
  ${CMAKE_CURRENT_SOURCE_DIR}/tdlg1.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tdlg2.h
  ${CMAKE_CURRENT_SOURCE_DIR}/tdlg2.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/renamingjob.cpp
)
