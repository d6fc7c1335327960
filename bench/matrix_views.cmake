# One paint of the data-matrix pane and of a tree strip into a window-sized image (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(matrix_views_bench SOURCES matrix_views_bench.cpp DEPS views_matrix)
endif()
