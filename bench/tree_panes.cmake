# Choosing another layer's tree in a data-matrix window, and one paint of the column fields at dense cells
# (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(tree_panes_bench SOURCES tree_panes_bench.cpp DEPS views_matrix script_registration)
endif()
