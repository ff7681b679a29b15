# zorvane: set-up, build, tests, benchmarks and fuzzing.
#
#   make demo     install what is missing, build, run examples/quickstart.py
#   make test     the same set-up, then every test (C++, Python on NumPy 2 and 1.26, corpus, sanitizers)
#   make bench    speed and memory figures of the engine and the module (ONLY="selafin hdf5" for some)
#   make fuzz     every libFuzzer target for FUZZ_SECONDS each
#   make format   clang-format on the C++, ruff format on the Python; make lint checks both
#
# MDAL=system MDAL_PREFIX=<dir> builds the module and tools against an installed MDAL instead.

SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c
.DEFAULT_GOAL := build

PYTHON ?= python3
VENV := .venv
VPY := $(VENV)/bin/python
VENV_NUMPY1 := .venv-numpy1
BUILD := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
FUZZ_BUILD := build-fuzz
SHARED ?= $(abspath ../shared)
MDAL ?= bundled
MDAL_PREFIX ?=
WERROR ?= ON
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

APT_PACKAGES := g++ make pkg-config libgtest-dev clang libclang-rt-14-dev time
APT_PACKAGES += clang-format
# The format libraries of the driver families, one line each.
APT_PACKAGES += libnetcdf-dev libsqlite3-dev
APT_PACKAGES += libhdf5-dev libxml2-dev
APT_PACKAGES += libgdal-dev nlohmann-json3-dev
CMAKE := $(abspath $(VENV))/bin/cmake
CMAKE_FLAGS := -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath $(VENV))/bin/ninja \
	-DPython_EXECUTABLE=$(abspath $(VPY)) -DZORVANE_MDAL=$(MDAL) -DZORVANE_MDAL_PREFIX=$(MDAL_PREFIX) \
	-DZORVANE_WERROR=$(WERROR) -DZORVANE_SHARED_DIR=$(SHARED)
HAVE_SHARED := $(wildcard $(SHARED)/corpus/check)
# The engine's GoogleTest programs in $(JOBS) shards at once (see the script for why not ctest).
RUN_SHARDS := engine/tests/run-in-shards $(JOBS)

.PHONY: deps apt-deps build demo test test-engine test-python test-numpy1 test-corpus test-sanitize \
	test-system-mdal test-tsan test-stubs docs bench fuzz format lint clean

# ---- set-up ---------------------------------------------------------------------------------

deps: apt-deps $(VENV)/.deps

apt-deps:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	  else \
	    echo "missing system packages (the engine tests and fuzzing need them); run: sudo apt-get install -y$$missing"; \
	  fi; \
	fi

$(VENV)/.deps: requirements-dev.txt
	@test -x $(VPY) || $(PYTHON) -m venv $(VENV)
	$(VPY) -m pip install -q --upgrade pip
	$(VPY) -m pip install -q -r requirements-dev.txt
	@touch $@

$(VENV_NUMPY1)/.deps: requirements-dev.txt
	@test -x $(VENV_NUMPY1)/bin/python || $(PYTHON) -m venv $(VENV_NUMPY1)
	$(VENV_NUMPY1)/bin/python -m pip install -q "numpy==1.26.4" "$$(grep '^pytest' requirements-dev.txt)"
	@touch $@

# ---- build ----------------------------------------------------------------------------------

# Configures build/ and puts build/python (where the module is laid out) on .venv's path.
define CONFIGURE_BUILD
	$(CMAKE) -S . -B $(BUILD) $(CMAKE_FLAGS)
	@echo "$(abspath $(BUILD))/python" > "$$($(VPY) -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')/zorvane-dev.pth"
	@printf '#!%s\nimport sys\nfrom zorvane.cli import main\nsys.exit(main())\n' "$(abspath $(VPY))" > $(VENV)/bin/zorvane && chmod +x $(VENV)/bin/zorvane
endef

# Builds the engine, libmdal.so, the module and the tools.
build: deps
	$(CONFIGURE_BUILD)
	$(CMAKE) --build $(BUILD) -j $(JOBS)

# The demo needs the module only: neither the engine's test programs nor the tools are built.
demo: deps
	$(CONFIGURE_BUILD)
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target libzorvanepython
	$(VPY) examples/quickstart.py

# ---- tests ----------------------------------------------------------------------------------

test: build lint test-engine test-corpus test-numpy1 test-system-mdal test-sanitize test-tsan test-python test-stubs docs

test-engine:
	@if [ "$(MDAL)" = bundled ]; then $(RUN_SHARDS) $(BUILD)/engine/tests/engine_tests; \
	else echo "engine tests skipped: MDAL=$(MDAL)"; fi

test-python:
	$(VPY) -m pytest -q tests

# The type stubs against the built module (names, kinds, signatures and defaults).
test-stubs: build
	cd $(BUILD)/python && MYPY_CACHE_DIR=$(abspath $(BUILD))/mypy-cache $(abspath $(VPY)) -m mypy.stubtest zorvane.libzorvanepython

test-numpy1: $(VENV_NUMPY1)/.deps
	PYTHONPATH=$(abspath $(BUILD))/python $(VENV_NUMPY1)/bin/python -m pytest -q -p no:cacheprovider tests

test-corpus:
ifneq ($(HAVE_SHARED),)
	$(PYTHON) $(SHARED)/corpus/check --meshdump $(BUILD)/meshdump
else
	@echo "skipping the conformance corpus: $(SHARED)/corpus not found"
endif

# The module built with MDAL=system against an "installed MDAL": our libmdal.so and mdal.h copied
# into a prefix, as a packaged MDAL lays them out. Keeps the module honest about using the C API only.
SYSTEM_MDAL := $(abspath build-system-mdal)
test-system-mdal: build
ifeq ($(MDAL),bundled)
	rm -rf $(SYSTEM_MDAL)/prefix && mkdir -p $(SYSTEM_MDAL)/prefix/include $(SYSTEM_MDAL)/prefix/lib
	cp engine/include/mdal.h $(SYSTEM_MDAL)/prefix/include/
	cp -P $(BUILD)/engine/libmdal.so* $(SYSTEM_MDAL)/prefix/lib/
	$(CMAKE) -S . -B $(SYSTEM_MDAL)/build $(CMAKE_FLAGS) -DZORVANE_MDAL=system \
	  -DZORVANE_MDAL_PREFIX=$(SYSTEM_MDAL)/prefix -DZORVANE_BUILD_TOOLS=OFF
	$(CMAKE) --build $(SYSTEM_MDAL)/build -j $(JOBS)
	PYTHONPATH=$(SYSTEM_MDAL)/build/python $(VPY) -m pytest -q -p no:cacheprovider tests
else
	@echo "already built against MDAL=$(MDAL)"
endif

# The engine tests and the Python suite again, built with AddressSanitizer + UBSan (and LeakSanitizer).
# At -O1 with line tables only: it compiles in half the time of -O2 -g, and the stack traces keep their
# lines. Warnings are the main build's to enforce (-Werror there); GCC's -O1 analysis adds false ones.
# The interpreter is not built with ASan: its runtime is preloaded, with libstdc++ beside it so the
# runtime's exception interceptors find the real __cxa_throw. The runtime's record of the dynamic TLS
# blocks of modules the interpreter loads later (ours, GDAL's, HDF5's) can hold a block of nonsense
# bounds, and its leak check then crashes at exit scanning it ("Tracer caught signal 11" after a
# "DTLS" line with LSAN_OPTIONS=verbosity=1): it is not told of those blocks (intercept_tls_get_addr=0),
# which the leak check still reaches as heap blocks through glibc's own table of them.
ASAN_PRELOAD = $(shell g++ -print-file-name=libasan.so) $(shell g++ -print-file-name=libstdc++.so)
test-sanitize: deps
	$(CMAKE) -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" \
	  -DZORVANE_WERROR=OFF -DZORVANE_SANITIZE=ON -DZORVANE_BUILD_TOOLS=OFF
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	$(RUN_SHARDS) $(ASAN_BUILD)/engine/tests/engine_tests
	ZORVANE_SANITIZED=1 PYTHONMALLOC=malloc LD_PRELOAD="$(ASAN_PRELOAD)" \
	  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(abspath .ci/lsan.supp):print_suppressions=0 \
	  PYTHONPATH=$(abspath $(ASAN_BUILD))/python $(VPY) -m pytest -q -p no:cacheprovider tests

# The engine's threaded tests built with ThreadSanitizer: the threaded readers, and loads from
# several threads at once (the mutated-file comparison runs in the two builds above), at -O1 with
# line tables only, so the extra build stays small. Warnings are the other builds' business: -O1
# sees value ranges differently and would stop on ones they do not raise.
test-tsan: deps
	$(CMAKE) -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g1" -DZORVANE_TSAN=ON \
	  -DZORVANE_WERROR=OFF -DZORVANE_BUILD_TOOLS=OFF -DZORVANE_BUILD_PYTHON=OFF
	$(CMAKE) --build $(TSAN_BUILD) -j $(JOBS) --target engine_thread_tests
	TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:suppressions=$(abspath .ci/tsan.supp) \
	  $(RUN_SHARDS) $(TSAN_BUILD)/engine/tests/engine_thread_tests \
	  --gtest_filter='-ParallelReading.MutatedFiles*'

# ---- documentation --------------------------------------------------------------------------

# The HTML site in build/docs/html, warnings as errors. docs/generate.py first runs examples/ for
# the gallery, redraws the README's picture with `zorvane plot`, and writes the tables of drivers
# and of the command's options from the module itself.
docs: build
	$(VPY) docs/generate.py
	$(VPY) -m sphinx -E -W --keep-going -q -b html -d $(BUILD)/docs/doctrees docs $(BUILD)/docs/html
	@echo "documentation: $(abspath $(BUILD))/docs/html/index.html"

# ---- benchmarks and fuzzing -----------------------------------------------------------------

bench: build
ifneq ($(HAVE_SHARED),)
	$(VPY) bench/run.py --build $(BUILD) --shared $(SHARED) $(if $(ONLY),--only $(ONLY))
else
	@echo "make bench needs $(SHARED)/tools (meshbench, parsebound, perfgen.py)"; exit 1
endif

fuzz: build
	rm -rf $(FUZZ_BUILD)/seeds && $(VPY) fuzz/make_seeds.py $(FUZZ_BUILD)/seeds
	$(CMAKE) -S . -B $(FUZZ_BUILD) $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DZORVANE_FUZZ=ON -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_PYTHON=OFF -DZORVANE_BUILD_TOOLS=OFF
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS)
	@for target in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	  name=$$(basename $$target); mkdir -p fuzz/corpus-$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$target -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -timeout=20 fuzz/corpus-$$name $(FUZZ_BUILD)/seeds/$$name 2>&1 | tail -n 3; \
	done

# ---- formatting and lint --------------------------------------------------------------------

# One C++ style (.clang-format) and ruff's rules and format (pyproject.toml) for every tracked file.
CXX_FILES = $(shell git ls-files '*.cpp' '*.hpp' '*.h')
RUFF := $(VENV)/bin/ruff
CLANG_FORMAT ?= clang-format

format: deps
	printf '%s\n' $(CXX_FILES) | xargs -P $(JOBS) -n 24 $(CLANG_FORMAT) -i
	$(RUFF) format .

lint: deps
	$(RUFF) check .
	$(RUFF) format --check .
	@echo "$(CLANG_FORMAT) --dry-run --Werror <$(words $(CXX_FILES)) C++ files>"
	@printf '%s\n' $(CXX_FILES) | xargs -P $(JOBS) -n 24 $(CLANG_FORMAT) --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) build-pip
