# One paint of the row information-field view of a data-matrix window on a session (needs Qt).
if(TARVEX_WORKBENCH)
  tarvex_bench(field_views_bench SOURCES field_views_bench.cpp DEPS views_matrix script_registration)
endif()
