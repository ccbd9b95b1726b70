#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, makes
# the sample data and runs every test (GL tests under a virtual display),
# then fuzzes every reader for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh

build=build/debug
jobs=$(nproc)
# clang, which the fuzz targets need anyway: it compiles this build with
# about two thirds of gcc's CPU time (clean build on 4 cores: 515 s against
# 754 s), and the tests then run as fast. Naming the compilers outright
# turns a tree configured with another one over to clang.
# Ninja: make's own bookkeeping (a process or more per target to check its
# dependencies, and make again per folder) took a seventh of this build's
# processor time, 24 s even when nothing was left to build; Ninja's is a
# tenth of a second. A tree configured before keeps its generator, which
# CMake will not change.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
# Line tables only: a sanitizer's report and a failing test's stack need
# files and lines, not variables, and full debug information made every
# compile and link about a tenth dearer. A debugger's build of its own:
# docs/development.md.
# LLVM's linker: the system linker took 0.9 s of processor time for each
# of the build's 42 programs, lld 0.35 s.
# A new warning fails this build: the game builds without one under gcc
# and clang, so any that appears is news.
cmake "${generator[@]}" -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBK_SANITIZE=ON -DBK_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only >/dev/null

# The fuzz targets (scripts/fuzz.sh) compile every library a second time.
# That build starts now, in the background and in the scheduler's idle
# class, so it takes only the processor time this build and the tests
# leave unused: the end-to-end games wait on the clock and on windows for
# part of theirs. Once the tests are done it is stopped and fuzz.sh
# finishes it at normal priority (a machine busy with other work may have
# left it no time at all). Its output: build/fuzz-programs.log. The seeds
# come from this build's bkdata, so the fuzz build skips that tool.
# scripts/background.sh: the idle class, and the way back from it.
. scripts/background.sh
export BK_FUZZ_SEED_MAKER=$root/$build/bkdata
mkdir -p build
(to_background_class $BASHPID; bash scripts/fuzz.sh programs) >build/fuzz-programs.log 2>&1 &
fuzz_programs=$!
# gcc's warnings: the game builds without one under gcc as well, and gcc
# warns of things clang does not. A gcc-configured tree of its own, each
# library and program in one batch, has every translation unit put through
# gcc's front end alone (testing/gcc_warnings.py: no objects, no link; 5 to
# 6.5 minutes of one core), in the idle class beside the fuzz build; its
# verdict is waited for once the tests are done. Its output:
# build/gcc-warnings.log.
gcc_tree=build/gcc-check
gcc_generator=()
[ -f "$gcc_tree/CMakeCache.txt" ] || gcc_generator=(-G Ninja)
gcc_check() {
  cmake "${gcc_generator[@]}" -S . -B "$gcc_tree" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc \
    -DCMAKE_CXX_COMPILER=g++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBK_UNITY_BATCH_SIZE=0 >/dev/null &&
    python3 testing/gcc_warnings.py "$gcc_tree" -j "$jobs"
}
(to_background_class $BASHPID; gcc_check) >build/gcc-warnings.log 2>&1 &
gcc_warnings=$!
trap 'stop_background "$fuzz_programs"; stop_background "$gcc_warnings"' EXIT

cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# intercept_tls_get_addr=0: see BK_TEST_ENVIRONMENT in cmake/bk_library.cmake.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

cd "$build"
# One test more than cores: an end-to-end run leaves its share of a core
# idle while the game waits out its locked frame time, and the extra test
# takes it up (on 2 cores the tests took 793-806 s in place of 863-922).
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$((jobs + 1))"

# Coverage-guided fuzzing of every reader: a clang build of its own, each
# target run from its seeds for a bounded time (scripts/fuzz.sh).
stop_background "$fuzz_programs"
trap 'stop_background "$gcc_warnings"' EXIT
# gcc's verdict: what it has left now has the processors to itself, in the
# script's own class; where leaving the idle class is not allowed, it is
# stopped and run again there from the start.
cd "$root"
gcc_status=0
if to_normal_class "$gcc_warnings"; then
  wait "$gcc_warnings" || gcc_status=$?
else
  stop_background "$gcc_warnings"
  gcc_check >build/gcc-warnings.log 2>&1 || gcc_status=$?
fi
if [ "$gcc_status" != 0 ]; then
  cat "$root/build/gcc-warnings.log"
  exit 1
fi
tail -n 1 "$root/build/gcc-warnings.log"
trap - EXIT
bash "$root/scripts/fuzz.sh"
