# The short way in. Each goal installs what is missing and builds first; CMake does the real work.
JOBS ?= $(shell nproc)
SOURCES = $(shell git ls-files '*.h' '*.cpp' '*.cl' '*.clh')

.PHONY: all run test packages format check-format clean

all: packages
	@test -f build/build.ninja || cmake --preset default
	@cmake --build build -j $(JOBS)

run: all
	@build/bin/velto-host examples/*.json

test: all
	@ctest --preset default -j $(JOBS)

packages:
	@scripts/install-packages

format: packages
	@clang-format -i $(SOURCES)

check-format: packages
	@clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf build build-*
