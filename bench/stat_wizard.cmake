# The Statistics Wizard on a session of 12,625 x 128 in two groups of arrays: opening it to the statistic
# tree, and the Welch t-test road with Benjamini-Hochberg, from the pages to the computed p-values.
if(TARGET analysis_statistics_ui)
  tarvex_bench(stat_wizard_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/stat_wizard_bench.cpp
               DEPS analysis_statistics_ui script_registration)
endif()
