tarvex_bench(query_bench SOURCES query_bench.cpp DEPS query_leaves)
