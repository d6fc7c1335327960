# The query dialog on a session of 12,625 x 128: an opening (the Value page proposes the layer's range)
# and OK on the Value page, whose query selects the rows.
if(TARGET query_ui)
  tarvex_bench(query_dialog_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/query_dialog_bench.cpp
               DEPS query_ui script_registration)
endif()
