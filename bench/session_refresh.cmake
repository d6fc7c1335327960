if(TARVEX_WORKBENCH)
  tarvex_bench(session_refresh_bench SOURCES session_refresh_bench.cpp DEPS workbench)
  target_include_directories(session_refresh_bench PRIVATE ${PROJECT_SOURCE_DIR})
endif()
