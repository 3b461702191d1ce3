# Thin wrapper around CMake. `make run` and `make test` are all a newcomer needs.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# Debian packages the build needs (BUILD_PACKAGES) and those that only the
# tests and benchmarks need (TEST_PACKAGES: GoogleTest, Google Benchmark and
# the SQLite the benchmarks compare with, real peers and tools the tests
# drive). `make` asks dpkg which are missing and installs just those with
# apt-get.
BUILD_PACKAGES = g++ cmake make pkg-config libncurses-dev libical-dev libre2-dev
# Debian's own tools for `make deb` (and its test): debhelper runs the CMake
# build for dpkg-buildpackage; lintian checks the package.
DEB_PACKAGES = debhelper dpkg-dev lintian
TEST_PACKAGES = libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev tmux mandoc calcurse khal \
                radicale vdirsyncer curl strace python3-caldav time $(DEB_PACKAGES)

# The programs `make install` puts in place.
PROGRAMS = quendaro quendaro-files

# Where `make deb` leaves quendaro_VERSION_ARCH.deb (with its .buildinfo,
# .changes and build.log).
DEB_DIR ?= build-deb

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

.PHONY: all configure run test install uninstall deb clean build-deps test-deps deb-deps

# Everything: the programs, every test, fuzz replay and benchmark.
all: test-deps
	$(CONFIGURE) -DQUENDARO_TESTS=ON -DQUENDARO_BENCHMARKS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-deps:
	@sh tools/install-packages.sh $(BUILD_PACKAGES)

test-deps:
	@sh tools/install-packages.sh $(BUILD_PACKAGES) $(TEST_PACKAGES)

# A build folder made by `make run` or `make install` alone has no tests or
# benchmarks in it (and needs none of their packages); `make test` and
# `make all` switch them on.
configure:
	@test -f $(BUILD)/CMakeCache.txt || \
	  $(CONFIGURE) -DQUENDARO_TESTS=OFF -DQUENDARO_BENCHMARKS=OFF $(CMAKE_FLAGS)

# Only the calendar and what it needs, then the calendar in the current
# directory (where it also finds QUENDARO.HLP).
run: build-deps configure
	cmake --build $(BUILD) -j $(JOBS) --target quendaro
	./$(BUILD)/quendaro

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Stripped binaries in $(PREFIX)/bin, the help file in $(PREFIX)/share/quendaro,
# the manual pages in $(PREFIX)/share/man/man1. CMake lists every file it puts
# in place in $(BUILD)/install_manifest.txt, which `make uninstall` reads.
install: build-deps configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

uninstall:
	cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/Uninstall.cmake

deb-deps:
	@sh tools/install-packages.sh $(BUILD_PACKAGES) $(DEB_PACKAGES)

# The Debian package, built by dpkg-buildpackage from a copy of the tree in
# $(DEB_DIR)/stage (see tools/build-deb.sh), then checked by lintian: any
# error or warning fails.
deb: deb-deps
	@deb=$$(sh tools/build-deb.sh . $(DEB_DIR) $(JOBS)) && \
	  lintian --fail-on error,warning "$$deb" && echo "$$deb"

clean:
	rm -rf $(BUILD) $(DEB_DIR)
