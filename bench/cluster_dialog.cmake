# From OK in the cluster analysis dialog to the trees shown beside the heat map, through the main frame's
# analysis road and the background calculation, on 12,625 genes x 128 arrays.
if(TARVEX_WORKBENCH)
  tarvex_bench(cluster_dialog_bench SOURCES cluster_dialog_bench.cpp DEPS workbench platform_qt_testing)
endif()
