tarvex_bench(clustering_bench SOURCES clustering_bench.cpp DEPS analysis_clustering GTest::gtest)
