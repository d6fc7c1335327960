# One paint of the plot window's line plot over 2,000 gene profiles by 100 arrays (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(plots_bench SOURCES plots_bench.cpp DEPS views_plots script_registration)
endif()
