tarvex_bench(clustering_peer_bench SOURCES clustering_peer_bench.cpp DEPS analysis_clustering GTest::gtest)
