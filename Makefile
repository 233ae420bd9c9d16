# The two commands of the README: `make run` and `make test`.
# Both install what is missing, configure and build.

JOBS ?= $(shell nproc)
GEN := -G Ninja

.PHONY: run test deps release layers test-asan test-gui test-tsan test-fuzz bench clean

run: deps release
	./build/release/app/tolmir

test: deps layers test-asan test-gui test-tsan test-fuzz

deps:
	@scripts/install-deps.sh

# Includes must point down the layers only.
layers:
	scripts/check-layers.sh

release:
	cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release -DTOLMIR_TESTS=OFF
	cmake --build build/release --target tolmir -j $(JOBS)

# Every test with AddressSanitizer and UndefinedBehaviorSanitizer; benchmarks are built too.
test-asan:
	cmake -S . -B build/asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTOLMIR_SANITIZE=ON -DTOLMIR_WERROR=ON
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure --timeout 300 -j $(JOBS)

# The application's windows (built by test-asan) on one virtual X server of their own: one
# server for the whole run, since servers started side by side can pick the same number.
test-gui: test-asan
	cd build/asan && NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/app/gui/lsan.supp \
		xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" ./test_app_gui

# The foundation layer (event hub, task queue, timers), the shell's start-up, the parallel loop,
# the first-intersection search and the iso colours under ThreadSanitizer.
test-tsan:
	cmake -S . -B build/tsan $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMIR_TSAN=ON -DTOLMIR_BENCH=OFF -DTOLMIR_WERROR=ON
	cmake --build build/tsan --target test_foundation test_app -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch $$(uname -m) -R build/tsan/test_foundation
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch $$(uname -m) -R build/tsan/test_app
	# The parallel loop on the plain threads it uses under ThreadSanitizer.
	cmake --build build/tsan --target test_platform -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch $$(uname -m) -R build/tsan/test_platform --gtest_filter='ParallelFor*'
	# The threaded mesh searches and iso colours.
	cmake --build build/tsan --target test_geometry_mesh test_geometry_surfaces -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch $$(uname -m) -R build/tsan/test_geometry_mesh --gtest_filter='MeshFirstIntersection*'
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch $$(uname -m) -R build/tsan/test_geometry_surfaces --gtest_filter='MeshIsoColours*'

# The readers of outside input, fuzzed briefly from their seeds.
test-fuzz:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMIR_FUZZ=ON -DTOLMIR_WERROR=ON
	cmake --build build/fuzz -j $(JOBS)
	scripts/run-fuzzers.sh build/fuzz $${FUZZ_SECONDS:-15}

bench: deps
	cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=Release -DTOLMIR_TESTS=OFF
	cmake --build build/release --target tolmir_bench -j $(JOBS)
	./build/release/bench/tolmir_bench

clean:
	rm -rf build
