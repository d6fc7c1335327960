if(TARVEX_WORKBENCH)
  tarvex_bench(session_files_bench SOURCES session_files_bench.cpp DEPS workbench)
  target_include_directories(session_files_bench PRIVATE ${PROJECT_SOURCE_DIR})
endif()
