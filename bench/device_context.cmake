# Drawing through the workbench's device context (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(device_context_bench SOURCES device_context_bench.cpp DEPS session_ui)
endif()
