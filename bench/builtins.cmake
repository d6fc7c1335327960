tarvex_bench(builtins_bench SOURCES builtins_bench.cpp DEPS script_builtins)
