# The dialog kit's lists on the offscreen platform: an entry list of 50,000 entries filled, painted and
# scrolled, and a profile list filled one item at a time.
if(TARGET dialogs)
  tarvex_bench(dialogs_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dialogs_bench.cpp DEPS dialogs)
endif()
