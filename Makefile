# Two commands for a fresh Debian 12 machine:
#   make demo   installs what is needed, builds everything, installs the bundles and runs the demo
#   make test   installs what is needed, builds and runs the test suite
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= 2

.PHONY: setup configure build demo test bench clean

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD_DIR)

# The window's tests need a display: without one they run on a virtual one.
test: build
	if [ -n "$$DISPLAY" ]; then \
	    ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS); \
	else \
	    xvfb-run -a ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS); \
	fi

bench: build
	$(BUILD_DIR)/vesperine_benchmarks

clean:
	rm -rf $(BUILD_DIR)
