tarvex_bench(import_lines_bench SOURCES import_lines_bench.cpp DEPS import)
