tarvex_bench(session_calc_bench SOURCES session_calc_bench.cpp DEPS session)
