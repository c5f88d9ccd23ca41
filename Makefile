# Entry points for people and CI. Each target installs what is missing, configures and builds.
SHELL       := /bin/bash
BUILD       ?= build
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
ASAN_BUILD  ?= build-asan
WERROR      ?= OFF
FUZZ_SECONDS ?= 20
ASAN_OPTIONS ?= detect_leaks=1:strict_string_checks=1:check_initialization_order=1
# g++ 12's leak checker misreads the thread-local storage of libraries opened at run time (image
# plugins, libavif) on this glibc and crashes while it scans it; it leaves that storage out
# instead, and what only glib's thread-local storage points to is suppressed. The count of what was
# suppressed is not printed: tests that run the programs read their standard error.
LSAN_OPTIONS ?= use_tls=0:suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

.PHONY: deps configure build run test test-workers package test-asan bench fuzz clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DOLVARENT_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD)

run: build
	@$(BUILD)/src/host/olvarent $(ARGS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

# The unit tests (the end-to-end scenarios and the package left out) twice, with more workers than
# most machines have cores and with a single one, whatever this machine has: a test that only holds
# for the core count of the machine it was written on fails here. Both runs go on when one fails.
test-workers: build
	@cd $(BUILD) || exit 1; status=0; for workers in 16 1; do \
	  echo "Unit tests with OLVARENT_WORKERS=$$workers"; \
	  OLVARENT_WORKERS=$$workers QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error \
	    -j2 -LE "e2e|package" || status=1; \
	done; exit $$status

# The Debian package $(BUILD)/olvarent_<version>_<arch>.deb (CPack, from the same tree as the
# tests), then lintian on it: any error fails, warnings are printed.
package: configure
	@cmake --build $(BUILD) --target olvarent olvarent_tool_exe olvarent_package_files
	@rm -f $(BUILD)/olvarent_*.deb
	@cd $(BUILD) && cpack
	@lintian --fail-on error $(BUILD)/olvarent_*.deb

# The unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in a tree of their own
# at -O1 (fast enough to run, still close to the real code). The end-to-end scenarios are left out:
# they time the real program and belong to the normal build. The sanitizer options hold for the
# build too, since it runs the test programs to list their tests.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DOLVARENT_SANITIZE=ON -DOLVARENT_WERROR=$(WERROR) >/dev/null
	@export ASAN_OPTIONS=$(ASAN_OPTIONS) LSAN_OPTIONS=$(LSAN_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1; \
	  cmake --build $(ASAN_BUILD) && cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 -LE e2e

# Every scale benchmark in turn, each printing its figures as BENCHROW lines (the memory one once
# per workload, each in a process of its own), then all of them as one table. The history
# benchmark runs when it has been built. The mapped board's 8 GB run (`olvarent_mapped_memory_bench
# big`) is left to be run by hand: it writes an 8 GB file.
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVARENT_TESTS=OFF -DOLVARENT_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD)
	@rm -f $(BENCH_BUILD)/bench-output.txt
	@set -eo pipefail; export QT_QPA_PLATFORM=offscreen; b=$(BENCH_BUILD)/bench; \
	for run in open import frame stall "memory A" "memory S" "memory S-shown" "memory H1M" "mapped_memory S" save recovery tool edit formats bomb animation; do \
	  set -- $$run; $$b/olvarent_$$1_bench $$2 | tee -a $(BENCH_BUILD)/bench-output.txt; \
	done; \
	xvfb-run -a -s "-screen 0 1920x1080x24" $$b/olvarent_cold_start_bench | tee -a $(BENCH_BUILD)/bench-output.txt; \
	if [ -x $$b/olvarent_history_bench ]; then $$b/olvarent_history_bench | tee -a $(BENCH_BUILD)/bench-output.txt; fi
	@echo
	@scripts/bench-table $(BENCH_BUILD)/bench-output.txt

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVARENT_TESTS=OFF -DOLVARENT_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target decode_project_fuzzer
	@mkdir -p $(FUZZ_BUILD)/corpus
	@$(FUZZ_BUILD)/fuzz/decode_project_fuzzer $(FUZZ_BUILD)/corpus fuzz/corpus -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(ASAN_BUILD)
