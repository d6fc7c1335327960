tarvex_bench(calculator_bench SOURCES calculator_bench.cpp DEPS script_core)
