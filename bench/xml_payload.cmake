tarvex_bench(xml_payload_bench SOURCES xml_payload_bench.cpp DEPS foundation)
