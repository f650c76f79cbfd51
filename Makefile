# Front door. `make test` is what CI runs; every target installs what it needs first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
GENERATOR := -G Ninja
CLANG_CXX ?= clang++-16

.PHONY: all deps build demo test test-unit test-tsan test-cluster lint format format-check fuzz fuzz-build \
  fuzz-smoke bench clean install uninstall deb release rpm test-release

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build -j $(JOBS)

# The exporter on 127.0.0.1:8080 against a simulated two-node cluster; Ctrl-C stops it.
demo: build
	bash scripts/demo.sh build/morvane_exporter

# Where the tests leave their reports: GoogleTest's XML, the script tests' notes of what skipped.
RESULTS := $(CURDIR)/build-test/results

# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, every test, clang-tidy over
# src/, then a short run of every fuzz target on its seed corpus, then the real-cluster test
# (skipped where the machine cannot run it, except under CI), then the static release binary, its
# tarball and RPM, and last the list of every test that skipped.
test: deps format-check test-unit lint fuzz-smoke test-cluster test-release
	@python3 scripts/skips.py $(RESULTS)

# Under CI=true a test skipped for want of a package that `make deps` installs fails here.
test-unit:
	cmake -S . -B build-test $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON
	cmake --build build-test -j $(JOBS)
	rm -rf $(RESULTS)
	ctest --test-dir build-test --output-on-failure -j $(JOBS)
	@python3 scripts/skips.py $(RESULTS)

# The test suite under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TSAN=ON
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

# The installed exporter, under its unit's sandbox, against a real one-node Corosync + Pacemaker
# cluster, then on node1 of a real three-node cluster on the machine's packages and on a Debian 13
# root (as root).
test-cluster: build
	rm -f $(RESULTS)/cluster*.skip
	TEST_RESULTS=$(RESULTS) bash tests/cluster/run.sh build
	TEST_RESULTS=$(RESULTS) bash tests/cluster/multinode/run.sh build debian12
	TEST_RESULTS=$(RESULTS) bash tests/cluster/multinode/run.sh build debian13

fuzz-build:
	cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=$(CLANG_CXX)
	cmake --build build-fuzz -j $(JOBS)

fuzz-smoke: fuzz-build
	bash scripts/fuzz.sh build-fuzz smoke

# Each fuzz target for FUZZ_SECONDS, growing its corpus in the tree.
fuzz: deps fuzz-build
	bash scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B build-bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMORVANE_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bash scripts/bench.sh build-bench

# Installs the exporter under $(PREFIX) (below $(DESTDIR) when given): the program in sbin, its
# systemd unit, man page, shell completion and example configuration, and the configuration
# file /etc/tavix-exporter/morvane-exporter.yaml, which never replaces an existing one.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what the last `make install` installed (a configuration file changed since stays).
uninstall:
	DESTDIR="$(DESTDIR)" cmake --build build --target uninstall

# The Debian package in build/deb/, checked with lintian (errors fail, warnings are shown).
deb: build
	rm -rf build/deb
	cd build && cpack -G DEB -B deb
	lintian --fail-on error build/deb/*.deb

# The release for any x86_64 Linux: the static binary build/static/morvane_exporter (one more link
# of the objects of build/), packed in build/release/ as
# morvane_exporter-VERSION.linux-amd64.tar.gz with sha256sums.txt.
release: build
	bash packaging/release/tarball.sh build

# The RPM for RHEL and SLES in build/rpm/RPMS/x86_64/, made from the release tarball, checked with
# rpmlint.
rpm: release
	bash packaging/rpm/build.sh build

# The static binary, the tarball and the RPM checked (as root: it uses chroot and mount namespaces).
test-release: rpm
	python3 tests/release/release_test.py build

# clang-tidy with the checked-in .clang-tidy over src/ (or the files matching LINT_FILES, a regular
# expression of paths such as 'src/platform/text/.*'), as the test build compiles them; any
# finding fails. It reads the headers that the build generates, so it builds first (nothing to do
# after test-unit).
LINT_FILES ?= src/.*\.cpp
lint: deps
	cmake -S . -B build-test $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON
	cmake --build build-test -j $(JOBS)
	JOBS=$(JOBS) bash scripts/lint.sh build-test '$(LINT_FILES)'

format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

format-check:
	git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror

clean:
	rm -rf build build-test build-tsan build-fuzz build-bench
