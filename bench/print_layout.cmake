# The print preview of a 12,625-gene window: the cut into pages and the drawing of one page (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(print_layout_bench SOURCES print_layout_bench.cpp DEPS views_matrix views_print)
endif()
