# make run   - install what is missing, build, start the tool
# make test  - install what is missing, build with sanitizers and for Windows, run every test
# make bench - build optimised and run the benchmarks
# make install [PREFIX=/usr/local] [DESTDIR=...] - build with Debian's hardened flags and install
#              as a desktop program (only the build's packages are installed first)
# make uninstall [PREFIX=/usr/local] [DESTDIR=...] - remove what make install wrote there
# make deb   - build the Debian package build/deb/vodirudez_<version>_<arch>.deb
# make format - rewrite every source file in the house style (make test checks it)
# make windows - cross-build the Windows program and pack dist/vodirudez-windows-x64.zip and the
#                installer dist/vodirudez-setup-x64.exe
JOBS ?= $(shell nproc)
# Tests run at a time: two more than the cores, as the window and tool tests mostly wait.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
BUILD := build
TEST_BUILD := build/asan
BENCH_BUILD := build/bench
DEB_BUILD := build/deb
PREFIX ?= /usr/local
WINDOWS_BUILD := build/windows
WINDOWS_ZIP := dist/vodirudez-windows-x64.zip
WINDOWS_SETUP := dist/vodirudez-setup-x64.exe

.PHONY: all deps deps-build deps-run deps-test deps-windows build run test bench fuzz format clean \
  install uninstall deb windows windows-build windows-test test-asan test-asan-build

all: build

# The Debian packages each purpose needs (scripts/install-deps.sh); `make deps` installs them all.
deps:
	@bash scripts/install-deps.sh
deps-build:
	@bash scripts/install-deps.sh build
deps-run:
	@bash scripts/install-deps.sh build run
deps-test:
	@bash scripts/install-deps.sh build test
deps-windows:
	@bash scripts/install-deps.sh build windows

# The program directory of make run, built as make install builds it.
$(BUILD)/CMakeCache.txt:
	bash scripts/configure-release.sh "$(BUILD)" "$(PREFIX)"

build: deps-build $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display available (DISPLAY is not set)"; exit 1; fi
	./$(BUILD)/vodirudez

# Every test: the sanitizer build's (test-asan), then the Windows build's (windows-test). The
# Windows program is cross-built beside the sanitizer tests (scripts/run-tests.sh).
test: deps
	+@MAKE="$(MAKE)" bash scripts/run-tests.sh

# The sanitizer build (test-asan-build) and its tests.
test-asan: test-asan-build
	cd $(TEST_BUILD) && ctest -j $(TEST_JOBS) --output-on-failure --timeout 600

test-asan-build: deps-test
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVZ_SANITIZE=ON -DVZ_TESTS=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
	cmake --build $(TEST_BUILD) -j $(JOBS)

# The Windows program, cross-built with MinGW-w64; its tests run under Wine (tests/windows/).
$(WINDOWS_BUILD)/CMakeCache.txt:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DVZ_TESTS=ON

windows-build: deps-windows $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The build packs both (packaging/windows/package.cmake); they are copied as they are.
windows: windows-build
	mkdir -p dist
	cp $(WINDOWS_BUILD)/dist/vodirudez-windows-x64.zip $(WINDOWS_ZIP)
	cp $(WINDOWS_BUILD)/dist/vodirudez-setup-x64.exe $(WINDOWS_SETUP)

windows-test: windows-build
	cd $(WINDOWS_BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

bench: deps-test
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVZ_TESTS=OFF -DVZ_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash scripts/run-benches.sh $(BENCH_BUILD)

install: deps-build
	bash scripts/configure-release.sh "$(BUILD)" "$(PREFIX)"
	cmake --build "$(BUILD)" -j $(JOBS)
	DESTDIR="$(DESTDIR)" bash scripts/install.sh install "$(BUILD)"

uninstall:
	DESTDIR="$(DESTDIR)" bash scripts/install.sh uninstall "$(BUILD)" "$(PREFIX)"

deb: deps-build
	@bash scripts/make-deb.sh "$(DEB_BUILD)" $(JOBS)

# Each fuzz harness runs for FUZZ_SECONDS (a minute by default).
FUZZ_SECONDS ?= 60
fuzz: deps-test
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

format: deps-test
	@bash scripts/format.sh

clean:
	rm -rf $(BUILD) dist
