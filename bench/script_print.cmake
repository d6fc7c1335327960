# A script printing a report through the workbench's print targets (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(script_print_bench SOURCES script_print_bench.cpp DEPS script_ui script_builtins)
endif()
