# The script environment's browsers on the offscreen platform: the Expression Builder opened on a session
# of 2,000 variables with every built-in function, and the two trees refilled alone.
if(TARGET script_ide)
  tarvex_bench(script_ide_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_ide_bench.cpp DEPS script_ide script_registration)
endif()
