# The script editor's text control on the offscreen platform: a keystroke in a 5,000-line script (the edit,
# its undo step and the recolouring it causes) and the colouring of the whole script when it is loaded.
if(TARGET script_ide)
  tarvex_bench(script_editor_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_editor_bench.cpp DEPS script_ide script_registration)
endif()
