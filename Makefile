# Front door: `make deps`, `make` (build), `make test`, `make run`, `make bench`, `make check`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The checked build: asserts on, AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of its own,
# compiled with clang: its instrumented programs compile in half the time and start several times faster
# than GCC's, whose checks carry large descriptors of their own.
CHECK_BUILD ?= build-check
CHECK_JOBS ?= 3
CHECK_CC ?= clang
CHECK_CXX ?= clang++

.PHONY: all deps configure build test run bench check tsan clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(MAKE) build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

run: deps
	$(MAKE) build
	@tools/run-demo.sh $(BUILD)

bench: deps
	$(MAKE) build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# Any sanitizer finding ends the test that hit it, so a finding cannot scroll by as a passing run.
# Without the record of dynamic TLS: the sanitizer runtime makes up its ranges in some process layouts (a
# test binary grown by one file, or run from another folder) and its leak tracer dies scanning them at exit.
# The leak check still runs over everything else.
check: deps
	cmake -S . -B $(CHECK_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_CHECKED=ON \
	      -DTARVEX_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=$(CHECK_CC) -DCMAKE_CXX_COMPILER=$(CHECK_CXX) $(CMAKE_FLAGS)
	cmake --build $(CHECK_BUILD) -j $(CHECK_JOBS)
	cd $(CHECK_BUILD) && \
	  ASAN_OPTIONS=detect_stack_use_after_return=1:strict_string_checks=1:allocator_may_return_null=1:intercept_tls_get_addr=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(CHECK_JOBS) --timeout 1800

# The calculation tests (worker and GUI threads together) under ThreadSanitizer; any report fails the run.
TSAN_BUILD ?= build-tsan
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_TSAN=ON -DTARVEX_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(CHECK_JOBS) --target workbench_tests
	cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(CURDIR)/tools/tsan-suppressions.txt" \
	  app/workbench_tests --gtest_filter='CalculationTest.*:ResultMessagesTest.*:FollowUpTest.*'

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(TSAN_BUILD)
