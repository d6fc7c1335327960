# A command typed at the desktop that makes a study's subsets, from OK in Add Command to the frame at rest
# with the data-matrix window of every new subset, at 100, 1,000 and 10,000 subsets; filled subsets made by
# the runner, by Run Script and by Add Command at 2,500, 5,000 and 10,000 (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(subset_windows_bench SOURCES subset_windows_bench.cpp DEPS workbench platform_qt_testing)
  target_compile_definitions(subset_windows_bench PRIVATE TARVEX_SCRIPT_RUNNER="$<TARGET_FILE:tarvex-script>")
  add_dependencies(subset_windows_bench tarvex-script)
endif()
