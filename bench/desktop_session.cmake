# A 54,675 x 200 session at the desktop: open, scroll, zoom, click and save with a tree (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(desktop_session_bench SOURCES desktop_session_bench.cpp DEPS workbench Qt6::Test)
  target_include_directories(desktop_session_bench PRIVATE ${PROJECT_SOURCE_DIR})
endif()
