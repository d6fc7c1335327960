# The 3-D plot over 20,000 genes: rebuilding the scene, a paint, a rotation step and a pick (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(plot_3d_bench SOURCES plot_3d_bench.cpp DEPS views_plots script_registration)
endif()
