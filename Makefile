# Entry points for people and CI. Each target installs what is missing, configures and builds.
BUILD       ?= build
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
WERROR      ?= OFF
FUZZ_SECONDS ?= 20

.PHONY: deps configure build run test bench fuzz clean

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

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DOLVARENT_TESTS=OFF -DOLVARENT_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD)
	@$(BENCH_BUILD)/bench/olvarent_bench
	@$(BENCH_BUILD)/bench/olvarent_image_bench
	@QT_QPA_PLATFORM=offscreen $(BENCH_BUILD)/bench/olvarent_board_bench

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVARENT_TESTS=OFF -DOLVARENT_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target decode_project_fuzzer
	@mkdir -p $(FUZZ_BUILD)/corpus
	@$(FUZZ_BUILD)/fuzz/decode_project_fuzzer $(FUZZ_BUILD)/corpus fuzz/corpus -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
