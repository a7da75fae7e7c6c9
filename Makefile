# make run    install what is missing, build, and play the show in this terminal
# make test   build with sanitizers and run every test, then fuzz the terminal's input for 20 s
# make bench  build optimised and run the benchmarks (figures only; nothing fails)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
TEST_BUILD ?= build-test
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20

.PHONY: all run test bench clean

all: $(BUILD)/vif-intro

$(BUILD)/vif-intro: FORCE
	@scripts/install-deps.sh build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVIF_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vif-intro >/dev/null

run: $(BUILD)/vif-intro
	@$(BUILD)/vif-intro $(ARGS)

# The build says only what is wrong (warnings and errors); the tests and the
# fuzzer end with a line each.
test:
	@scripts/install-deps.sh test
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVIF_SANITIZE=ON -DVIF_BENCH=OFF >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS) >/dev/null
	@scripts/run-tests.sh $(TEST_BUILD) $(JOBS)
	@scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

bench:
	@scripts/install-deps.sh bench
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVIF_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target vif-intro benches >/dev/null
	@for b in $(BUILD)-bench/vif_*_bench; do $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BUILD)-bench $(FUZZ_BUILD)

FORCE:
