# One paint of the scatter, MA and histogram plots over 20,000 genes, and the fold-change viewer's set-up
# (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(scatter_plots_bench SOURCES scatter_plots_bench.cpp DEPS views_plots script_registration)
endif()
