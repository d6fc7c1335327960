# The graphic query builder over a 20,000-row session: opening a subset's query in the builder (model,
# layout and one painted pane) and the MakeSubset program that Edit Subset runs after OK.
if(TARGET query_ui)
  tarvex_bench(query_builder_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/query_builder_bench.cpp
               DEPS query_ui script_registration)
endif()
