# The Layer menu's road from OK to values: a dialog writes its command into a new layer on a session of
# 12,625 x 128 and the session runs it.
if(TARGET dialogs_layer)
  tarvex_bench(layer_dialogs_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/layer_dialogs_bench.cpp
               DEPS dialogs_layer script_registration)
endif()
