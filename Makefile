# The two ways in. `make test` and `make run` install what is missing, configure and build.
# `make test SANITIZE=1` builds and tests the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitize/ instead (CI's way; scripts/sanitize).
# TESTS='-R NAME' passes options to ctest; TEST_JOBS runs that many tests at once (most
# tests wait on processes and the network more than they compute).
SANITIZE ?=
ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CMAKE_OPTIONS += -DHALVERD_SANITIZE=ON
# The first fault fails its test. Reports inside third-party libraries only are
# suppressed, each with its reason, in tests/sanitize/.
export ASAN_OPTIONS = detect_leaks=1:abort_on_error=0:strict_string_checks=1:suppressions=$(CURDIR)/tests/sanitize/asan.supp
export UBSAN_OPTIONS = print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS = suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0
endif
BUILD ?= build
JOBS ?= $(shell nproc)
TEST_JOBS ?= $(JOBS)
TESTS ?=

.PHONY: all deps configure build test run clean

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_OPTIONS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && { ctest --output-on-failure -j $(TEST_JOBS) $(TESTS) || { bash $(CURDIR)/scripts/test-digest .; exit 1; }; }

run: build
	bash scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD)
