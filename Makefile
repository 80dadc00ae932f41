# Two commands do all set-up on a fresh machine:
#   make test   installs what is missing, builds everything and runs all tests
#   make demo   installs what is missing, builds the package and runs the quickstart

# The interpreter to build and test with (`make test PYTHON=python3.12`). A
# `.venv` made by another interpreter is made anew, and the build trees that
# were built against it are dropped with it. `VENV` and `BUILD` given on the
# command line choose other folders, so that builds for several interpreters
# can stand side by side; the environment never does, as set-up empties them.
PYTHON ?= python3
VENV   := .venv
PY     := $(VENV)/bin/python
BUILD  := build
JOBS   ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu 2>/dev/null || echo 2)

SYSTEM_PACKAGES := libzstd-dev libicu-dev libgtest-dev cmake ninja-build
BREW_PACKAGES   := zstd icu4c googletest cmake ninja
# One list of Python packages, read from pyproject.toml: the build requirements,
# the run-time dependencies and the `test` extra.
PYTHON_PACKAGES = $(shell $(PYTHON) -c 'import tomllib; p = tomllib.load(open("pyproject.toml", "rb")); \
  print(" ".join(repr(r) for r in p["build-system"]["requires"] + p["project"]["dependencies"] \
  + p["project"]["optional-dependencies"]["test"]))')

# Homebrew keeps ICU out of the default search paths; CMake finds it through this.
ifeq ($(shell uname -s),Darwin)
BREW_PREFIX := $(shell brew --prefix 2>/dev/null)
export CMAKE_PREFIX_PATH := $(BREW_PREFIX)/opt/icu4c:$(BREW_PREFIX):$(CMAKE_PREFIX_PATH)
endif

.PHONY: all demo test test-engine test-python format format-check package system-deps venv bench sanitize clean

all: package

demo: package
	$(PY) examples/quickstart.py

test: format-check test-engine test-python

# C++ by clang-format (.clang-format), Python by ruff's checks (pyproject.toml).
CXX_SOURCES = $(shell git ls-files '*.cpp' '*.hpp')

format-check: venv
	@echo "clang-format --dry-run --Werror (C++ sources) and ruff check"
	@$(VENV)/bin/clang-format --dry-run --Werror $(CXX_SOURCES)
	@$(VENV)/bin/ruff check -q .

format: venv
	$(VENV)/bin/clang-format -i $(CXX_SOURCES)
	$(VENV)/bin/ruff check -q --fix .

system-deps:
	@# An interpreter that does not run, or is too old, is named before
	@# anything is installed or made.
	@[ -n "$(PYTHON_ID)" ] || { echo "$(PYTHON) does not run: name the interpreter with PYTHON=..."; exit 1; }
	@old=$$($(PYTHON) -c 'import sys; sys.stdout.write(sys.version.split()[0] if sys.version_info < (3, 11) else "")' \
	  2>/dev/null); \
	if [ -n "$$old" ]; then echo "$(PYTHON) is Python $$old: set-up needs CPython 3.11 or newer"; exit 1; fi
	@if [ "$$(uname -s)" = Darwin ]; then \
	  command -v brew >/dev/null || { echo "install Homebrew, then: brew install $(BREW_PACKAGES)"; exit 1; }; \
	  missing=""; \
	  for p in $(BREW_PACKAGES); do brew list --versions $$p >/dev/null || missing="$$missing $$p"; done; \
	  if [ -n "$$missing" ]; then echo "installing:$$missing"; brew install $$missing; fi; \
	  exit 0; \
	fi; \
	if ! command -v dpkg-query >/dev/null; then \
	  echo "not a Debian-like system: install zstd, ICU and GoogleTest development files, CMake and Ninja"; \
	  exit 0; \
	fi; \
	missing=""; \
	for p in $(SYSTEM_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing system packages:$$missing"; \
	    echo "run: sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi
	@# The interpreter needs venv (ensurepip) and its C headers. Debian ships
	@# both apart from its own interpreters, as python3.X-venv and python3.X-dev.
	@missing=$$($(PYTHON) -c 'import importlib.util as u, os, sysconfig as s, sys; \
	  v = "python%d.%d" % sys.version_info[:2]; \
	  print(*[p for p, ok in ((v + "-venv", u.find_spec("ensurepip")), \
	  (v + "-dev", os.path.exists(os.path.join(s.get_paths()["include"], "Python.h")))) if not ok])'); \
	if [ -n "$$missing" ]; then \
	  if [ "$$($(PYTHON) -c 'import sys; print(sys.base_prefix)')" = /usr ] && command -v apt-get >/dev/null \
	     && [ "$$(id -u)" = 0 ]; then \
	    echo "installing: $$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "$(PYTHON) lacks venv or its C headers: install $$missing (or that interpreter's equivalents)"; \
	    exit 1; \
	  fi; \
	fi

PYTHON_ID := $(shell $(PYTHON) -c 'import os, sys; print(os.path.realpath(sys.executable), sys.version.split()[0])' 2>/dev/null)
ifneq ($(PYTHON_ID),$(shell cat $(VENV)/.interpreter 2>/dev/null))
$(VENV)/.ready: FORCE
endif

$(VENV)/.ready: pyproject.toml | system-deps
	rm -rf $(BUILD)/python $(BUILD)/engine $(BUILD)/bench $(BUILD)/sanitize
	$(PYTHON) -m venv --clear $(VENV)
	$(PY) -m pip install -q --upgrade pip
	$(PY) -m pip install -q $(PYTHON_PACKAGES)
	echo '$(PYTHON_ID)' > $(VENV)/.interpreter
	touch $@

FORCE:

venv: $(VENV)/.ready

package: system-deps venv
	$(PY) -m pip install -q --no-build-isolation --no-deps \
	  -Cbuild-dir=$(BUILD)/python -Ccmake.define.VX_TEST_HOOKS=ON .

test-engine: system-deps venv
	cmake -S . -B $(BUILD)/engine -G Ninja -DVX_BUILD_TESTS=ON -DPython_EXECUTABLE=$(abspath $(PY))
	cmake --build $(BUILD)/engine -j $(JOBS)
	ctest --test-dir $(BUILD)/engine --output-on-failure -j $(JOBS)

test-python: package
	$(VENV)/bin/pytest -q tests/python

bench: package
	cmake -S . -B $(BUILD)/bench -G Ninja -DVX_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE=$(abspath $(PY))
	cmake --build $(BUILD)/bench -j $(JOBS)
	$(PY) bench/summary.py $(BUILD)/bench/bench bench

# AddressSanitizer and UndefinedBehaviorSanitizer over the engine tests, the
# Python suite and the quickstart: a build tree of its own, not part of `make
# test`. The Python suite imports the sanitized extension from a package
# folder of its own, ahead of the installed one. The interpreter is not
# sanitized, so the sanitizer's runtime is preloaded, with libstdc++ beside it
# for the C++ functions the runtime wraps.
SANITIZE_BUILD      := $(BUILD)/sanitize
SANITIZE_FLAGS      := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SANITIZE_PRELOAD     = $(shell $(CXX) -print-file-name=libasan.so) $(shell $(CXX) -print-file-name=libstdc++.so)
SANITIZE_UBSAN      := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The engine tests run with leak detection. The Python runs cannot: the
# interpreter does not free all it holds at exit, so every run would report
# leaks that are not the extension's.
SANITIZE_ENGINE_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 $(SANITIZE_UBSAN)
SANITIZE_PYTHON_ENV := ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 $(SANITIZE_UBSAN)

sanitize: system-deps venv
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_BUILD_TESTS=ON \
	  -DVX_BUILD_PYTHON=ON -DVX_TEST_HOOKS=ON -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	  -DPython_EXECUTABLE=$(abspath $(PY))
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	$(SANITIZE_ENGINE_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)
	rm -rf $(SANITIZE_BUILD)/site && mkdir -p $(SANITIZE_BUILD)/site/vexa_model
	cp vexa_model/*.py $(SANITIZE_BUILD)/python/_*.so $(SANITIZE_BUILD)/site/vexa_model/
	$(SANITIZE_PYTHON_ENV) LD_PRELOAD="$(SANITIZE_PRELOAD)" PYTHONPATH=$(abspath $(SANITIZE_BUILD)/site) \
	  $(VENV)/bin/pytest -q -p no:cacheprovider tests/python
	$(SANITIZE_PYTHON_ENV) LD_PRELOAD="$(SANITIZE_PRELOAD)" PYTHONPATH=$(abspath $(SANITIZE_BUILD)/site) \
	  $(PY) examples/quickstart.py

clean:
	rm -rf $(BUILD) $(VENV)
