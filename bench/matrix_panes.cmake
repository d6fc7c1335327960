# One paint of the data-matrix window's row profile view: 200 profiles over 12,625 rows (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(matrix_panes_bench SOURCES matrix_panes_bench.cpp DEPS views_matrix)
endif()
