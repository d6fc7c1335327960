# The data-matrix window's tree and branch commands through the main frame on a 12,625-gene session.
if(TARVEX_WORKBENCH)
  tarvex_bench(matrix_commands_bench SOURCES matrix_commands_bench.cpp DEPS workbench)
endif()
