# Two commands for a fresh Debian 12 machine:
#   make demo   installs what is needed, builds everything, installs the bundles and runs the demo
#   make test   installs what is needed, builds and runs the test suite, then the sanitizer builds
#               of it and the fuzzers' corpora (see "Tests" in the README)
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= 2
CLANG_VERSION ?= 22
SANITIZERS ?= address thread realtime

# The window's tests need a display: without one they run on a virtual one.
CTEST = if [ -n "$$DISPLAY" ]; then ctest $(1); else xvfb-run -a ctest $(1); fi

.PHONY: setup configure build demo test unit-tests sanitize fuzz bench clean
.PHONY: windows-setup windows-configure windows windows-test release-setup release release-test

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD_DIR)

# After the Linux suite, the Windows build's tests under Wine (make windows-test) and the packages made from both
# builds (make release-test); WINDOWS_TESTS=0 leaves both out, RELEASE_TESTS=0 the packages alone.
WINDOWS_TESTS ?= 1
RELEASE_TESTS ?= $(WINDOWS_TESTS)
test: unit-tests $(if $(filter 1,$(WINDOWS_TESTS)),windows-test) $(if $(filter 1,$(RELEASE_TESTS)),release-test) sanitize

# A test that fails runs once more before it counts as failed: the window tests share one virtual display
# with a window manager, which under load now and then takes the keyboard for a moment.
unit-tests: build
	$(call CTEST,--test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS) --repeat until-pass:2)

# Each sanitizer builds the test suite (not the plug-in formats) with clang in build-<sanitizer>.
sanitize: setup
	set -e; for sanitizer in $(SANITIZERS); do \
	    echo "=== $$sanitizer sanitizer ==="; \
	    cmake -S . -B build-$$sanitizer -G Ninja -DCMAKE_BUILD_TYPE=Release \
	        -DCMAKE_C_COMPILER=clang-$(CLANG_VERSION) -DCMAKE_CXX_COMPILER=clang++-$(CLANG_VERSION) \
	        -DVESPERINE_SANITIZER=$$sanitizer > /dev/null; \
	    cmake --build build-$$sanitizer -j$(JOBS); \
	    $(call CTEST,--test-dir build-$$sanitizer --output-on-failure -j$(JOBS)); \
	done

# The fuzzers for longer: FUZZ_SECONDS each (default 600), new inputs kept in build-address/fuzz-found.
fuzz: setup
	$(MAKE) sanitize SANITIZERS=address
	bash tools/fuzz/run_fuzzers.sh build-address $${FUZZ_SECONDS:-600}

bench: build
	$(BUILD_DIR)/vesperine_benchmarks

# The 64-bit Windows VST3, Standalone and renderer, cross-built with MinGW-w64 (see "Windows" in the README).
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_BUILD_PATH = $(abspath $(WINDOWS_BUILD_DIR))
# The static MinGW libraries, built once from Debian's source packages and kept, like the compiler
# cache, outside the checkout, so a fresh clone reuses them.
MINGW_LIBS_DIR ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/vesperine/mingw-libs

windows-setup:
	bash scripts/setup-windows.sh
	JOBS=$(JOBS) bash scripts/build-mingw-libs.sh $(abspath $(MINGW_LIBS_DIR))

windows-configure: windows-setup
	cmake -S . -B $(WINDOWS_BUILD_PATH) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/WindowsToolchain.cmake \
	    -DVESPERINE_MINGW_PREFIX=$(abspath $(MINGW_LIBS_DIR))/prefix \
	    -DVESPERINE_COPY_PLUGIN=OFF -DVESPERINE_BUILD_BENCHMARKS=OFF \
	    -DVESPERINE_LINUX_BUILD_DIR=$(abspath $(BUILD_DIR))

windows: windows-configure
	cmake --build $(WINDOWS_BUILD_PATH) -j$(JOBS) --target Vesperine_VST3 Vesperine_Standalone vesperine-render

# The Windows tests run under Wine on a virtual display.
windows-test: windows
	cmake --build $(WINDOWS_BUILD_PATH) -j$(JOBS) --target vesperine_tests
	bash scripts/test-windows.sh $(WINDOWS_BUILD_PATH) -j$(JOBS)

# What a user downloads, in dist/: the Windows installer and ZIP, the Debian package and the Linux
# tarball, with SHA256SUMS (see "Download and install" in the README).
DIST_DIR ?= dist
release-setup:
	bash scripts/setup-release.sh

release: release-setup build windows
	bash scripts/release.sh $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(DIST_DIR)

# The packages made from the build folders as they are (make test runs it after the Windows tests,
# which built both): checked with lintian, unpacked and loaded, and the installer run under Wine.
release-test: release
	cmake --build $(WINDOWS_BUILD_PATH) -j$(JOBS) --target vesperine_tests
	bash scripts/test-release.sh $(DIST_DIR) $(BUILD_DIR) $(WINDOWS_BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(addprefix build-,$(SANITIZERS)) $(WINDOWS_BUILD_DIR) $(DIST_DIR)
