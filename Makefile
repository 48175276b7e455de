# The short way in. Each goal installs what is missing and builds first; CMake does the real work.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
SOURCES = $(shell find src standin tests bench cmake -name '*.h' -o -name '*.cpp' -o -name '*.cl' -o -name '*.clh')

.PHONY: all run test bench test-asan test-tsan fuzz check-format check-programs check-tidy check-aarch64 format packages clean

all: packages
	@test -f build/build.ninja || cmake --preset default
	@cmake --build build -j $(JOBS)

run: all
	@build/bin/velto-host examples/*.json

test: all
	@ctest --preset default -j $(JOBS)

bench: all
	@build/bin/layer-bench
	@build/bin/network-bench

# Every test under AddressSanitizer and UBSan; the threaded ones under ThreadSanitizer.
test-asan: packages
	@cmake --preset asan
	@cmake --build build-asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

test-tsan: packages
	@cmake --preset tsan
	@cmake --build build-tsan -j $(JOBS) --target threaded-tests
	@ctest --preset tsan -j $(JOBS)

fuzz: packages
	@cmake --preset fuzz
	@cmake --build build-fuzz -j $(JOBS) --target graph-fuzzer
	@mkdir -p build-fuzz/corpus
	@cd build-fuzz && POCL_MAX_PTHREAD_COUNT=1 ASAN_OPTIONS=use_sigaltstack=0:detect_leaks=0 bin/graph-fuzzer corpus \
		-max_total_time=$(FUZZ_SECONDS) -max_len=22 -len_control=0 -timeout=120 -close_fd_mask=2

check-format: packages
	@clang-format --dry-run --Werror $(SOURCES)

check-programs: all
	@cmake --build build -j $(JOBS) --target check-programs

check-tidy: all
	@find src standin -name '*.cpp' | xargs -P $(JOBS) -n 1 clang-tidy -p build --quiet --extra-arg=-fno-caret-diagnostics

# To Ninja, "file^" is whatever is made from that file.
check-aarch64: packages
	@cmake --preset aarch64
	@cmake --build build-aarch64 -j $(JOBS) --target tavrin_programs $(addsuffix ^,$(shell find $(CURDIR)/src -name '*.cpp'))

format: packages
	@clang-format -i $(SOURCES)

packages:
	@scripts/install-packages

clean:
	rm -rf build build-*
