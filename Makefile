# The two commands of the README: `make run` and `make test`.
# Both install what is missing, configure and build.

JOBS ?= $(shell nproc)
GEN := -G Ninja

.PHONY: run test deps release layers test-release ctest-release gui-release test-asan test-gui test-tsan gui-tsan test-fuzz gui-asan fuzz-asan bench clean

run: deps release
	./build/release/app/tolmir

# The tests of the program as users get it first (fast, and they take every shared CAD file
# through the round trips), then the same tests under the sanitizers, the windows, the thread
# checker and the fuzzers. The last line says how many tests were skipped and why.
# The window tests are one process on one X server that leaves a core idle much of the time:
# the release build's run beside the sanitizer build's compilation, the sanitizer build's run
# beside the ThreadSanitizer stage, the windows' threads under ThreadSanitizer beside the fuzzers
# (each stage's output is printed whole when it ends).
test: deps layers ctest-release
	$(MAKE) --no-print-directory -j 2 --output-sync=target gui-release test-asan
	$(MAKE) --no-print-directory -j 2 --output-sync=target gui-asan test-tsan
	$(MAKE) --no-print-directory -j 2 --output-sync=target gui-tsan fuzz-asan
	@scripts/report-skipped.sh build/release build/asan-clang build/tsan-clang

deps:
	@scripts/install-deps.sh

# The written policies: includes point down the layers only, no thread starts above
# platform/, and no tolerance is a bare literal.
layers:
	scripts/check-layers.sh
	scripts/check-threads.sh
	scripts/check-tolerances.sh
	scripts/check-braced-loops.sh

# The program as users get it: g++ at -O3 (CMake's Release), the sources of each target compiled
# in unity batches. The tests are configured in the same build folder, so `make test` runs them
# on the very objects `make run` links, through the same compiler and optimiser (g++ has
# miscompiled code that every clang-built test stage passed), and the objects are compiled once
# for both. The program's own run needs only its target. Warnings do not stop this build (the
# clang builds below treat them as errors): g++'s warnings at -O3 change from one version to the
# next, and `make run` must build on the compiler a user has.
RELEASE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DTOLMIR_UNITY=ON -DTOLMIR_TESTS=ON -DTOLMIR_WERROR=OFF
release:
	cmake -S . -B build/release $(GEN) $(RELEASE_FLAGS)
	cmake --build build/release --target tolmir -j $(JOBS)

# Every test of the release build, without sanitizers, and the windows on a virtual X server of
# their own. The test executables note which of them start threads; each of those must be in
# the ThreadSanitizer stages (scripts/check-tsan-suites.sh): after the CTest run, and again after
# the windows' run with their executable among them.
test-release: ctest-release
	$(MAKE) --no-print-directory gui-release
ctest-release: release
	cmake --build build/release -j $(JOBS)
	rm -rf build/release/test-results build/release/thread-starts && mkdir -p build/release/thread-starts
	cd build/release && TOLMIR_THREAD_STARTS=$(CURDIR)/build/release/thread-starts ctest --output-on-failure -j $(JOBS)
	scripts/check-tsan-suites.sh build/release/thread-starts $(TSAN_TESTS)
gui-release:
	mkdir -p build/release/thread-starts
	cd build/release && NO_AT_BRIDGE=1 GTEST_OUTPUT=xml:test-results/gui.xml \
		TOLMIR_THREAD_STARTS=$(CURDIR)/build/release/thread-starts \
		xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" ./test_app_gui
	scripts/check-tsan-suites.sh build/release/thread-starts $(TSAN_TESTS) $(TSAN_GUI)

# Every test with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets beside
# them (coverage hooks on every source, so the layers are compiled once for both). Benchmarks are
# built by `make bench` only. This build uses clang and lld: under the sanitizers clang compiles our
# sources in about 60 % of g++'s time; g++ builds the release. Line tables only, as in the other
# checking builds. In unity batches like the other builds: compiling every source on its own
# parsed the same headers again for each source, only to catch a forgotten include, which any
# build shows as a compile error once the batches fall differently; it never changes what a
# test sees.
ASAN_FLAGS := -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only \
	-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
# At run time: leak checks on, and the runtime's __tls_get_addr interceptor off. Up to LLVM 16
# that interceptor takes a dynamic TLS block that starts at a certain offset in its page for one
# with a pre-2.25 glibc header and reads the two words before it; the leak checker's tracer then
# dies at exit ("Tracer caught signal 11") after every test has passed, one run in several of
# the GL tests (Mesa's driver keeps dynamic TLS). Without it the dynamic TLS blocks are heap
# blocks reached through the threads' own TLS, so the leak check still sees what they hold.
ASAN_RUN := ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0
test-asan:
	CC=clang CXX=clang++ cmake -S . -B build/asan-clang $(GEN) -DCMAKE_BUILD_TYPE=Debug $(ASAN_FLAGS) -DTOLMIR_UNITY=ON -DTOLMIR_SANITIZE=ON -DTOLMIR_FUZZ=ON -DTOLMIR_BENCH=OFF -DTOLMIR_WERROR=ON
	cmake --build build/asan-clang -j $(JOBS)
	rm -rf build/asan-clang/test-results
	cd build/asan-clang && $(ASAN_RUN):strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# The application's windows (built by test-asan) on one virtual X server of their own: one
# server for the whole run, since servers started side by side can pick the same number.
test-gui: test-asan
	$(MAKE) --no-print-directory gui-asan
gui-asan:
	cd build/asan-clang && NO_AT_BRIDGE=1 GTEST_OUTPUT=xml:test-results/gui.xml $(ASAN_RUN) UBSAN_OPTIONS=print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/app/gui/lsan.supp \
		xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" ./test_app_gui

# Under ThreadSanitizer (see CMakeLists.txt): the suite of every layer whose tests start a thread
# (scripts/check-tsan-suites.sh keeps this list whole), run as CTest shards. Built with clang like
# the sanitizer build (it compiles in about 60 % of g++'s time). Line tables only: these builds are
# for finding faults, not for stepping through them. Without address-space randomisation, which
# TSan's fixed shadow layout does not stand on newer kernels. As a unity build (a few sources of a
# target compiled as one), which halves its compile time. The CAD tests run each file
# in a forked child under a time limit, after the parallel loop's team has started: TSan lets such
# a child start threads of its own (die_after_fork=0); a child that hangs fails its test.
TSAN_FLAGS := -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
	-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
TSAN_TESTS := test_platform test_foundation test_geometry_core test_geometry_mesh test_geometry_surfaces test_rolling \
	test_massdist test_exchange test_gfx2d test_drawing test_document test_inspector test_view_render test_view test_app
test-tsan:
	CC=clang CXX=clang++ cmake -S . -B build/tsan-clang $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TSAN_FLAGS) -DTOLMIR_TSAN=ON -DTOLMIR_UNITY=ON -DTOLMIR_BENCH=OFF -DTOLMIR_WERROR=ON
	cmake --build build/tsan-clang --target $(TSAN_TESTS) -j $(JOBS)
	rm -rf build/tsan-clang/test-results
	cd build/tsan-clang && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(CURDIR)/tests/tsan.supp \
		setarch $$(uname -m) -R ctest --output-on-failure -j $(JOBS)

# The windows under ThreadSanitizer, on a virtual X server of their own: the tests that start
# every kind of thread the windows start (the frame's rebuild thread, the import worker, the
# parallel meshing of an import, the tests' own threads that write lines and progress) and
# that drive a live document from the window's thread, the locks the rebuild thread takes
# against the view's. All 112 took 670 s on two cores under ThreadSanitizer; this part takes a
# few minutes. GLib's and GTK's own threads are not ours (tests/tsan.supp).
TSAN_GUI := test_app_gui
TSAN_GUI_TESTS := MainFrameGui.WorkerLineArrivesWithoutAnyInput:MainFrameGui.ProgressFromAWorker*:MainFrameGui.LinesAndProgressAfterTheFrameClosed*:DocumentGui.*:AppTourGui.NewEdit*
gui-tsan:
	cmake --build build/tsan-clang --target $(TSAN_GUI) -j $(JOBS)
	cd build/tsan-clang && NO_AT_BRIDGE=1 GTEST_OUTPUT=xml:test-results/gui.xml GTEST_FILTER='$(TSAN_GUI_TESTS)' \
		TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
		setarch $$(uname -m) -R xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" ./$(TSAN_GUI)

# The readers of outside input, fuzzed briefly from their seeds (5 s each; FUZZ_SECONDS=600 for a
# long run); the targets are built by test-asan.
test-fuzz: test-asan
	$(MAKE) --no-print-directory fuzz-asan
fuzz-asan:
	$(ASAN_RUN) scripts/run-fuzzers.sh build/asan-clang $${FUZZ_SECONDS:-5} $(JOBS)

bench: deps
	cmake -S . -B build/release $(GEN) $(RELEASE_FLAGS)
	cmake --build build/release --target tolmir_bench -j $(JOBS)
	./build/release/bench/tolmir_bench

clean:
	rm -rf build
