# Thin wrapper around CMake. `make run` and `make test` are all a newcomer needs.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# Debian packages the build needs (BUILD_PACKAGES) and those that only the
# tests need (TEST_PACKAGES: real peers and tools the tests drive). `make`
# asks dpkg which are missing and installs just those with apt-get.
BUILD_PACKAGES = g++ cmake make pkg-config libncurses-dev libical-dev
TEST_PACKAGES = libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev tmux radicale vdirsyncer khal curl

.PHONY: all configure run test install clean build-deps test-deps

all: build-deps configure
	cmake --build $(BUILD) -j $(JOBS)

build-deps:
	@sh tools/install-packages.sh $(BUILD_PACKAGES)

test-deps:
	@sh tools/install-packages.sh $(BUILD_PACKAGES) $(TEST_PACKAGES)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

run: all
	./$(BUILD)/quendaro

test: test-deps all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
