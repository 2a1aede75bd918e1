# The two build trees the scripts share, sourced by them (not a command).
#
# The gcc tree ($QUILLET_BUILD, default build/) is the one the program runs
# from and the tests run in; scripts/run configures it with the tests and
# benchmarks off, scripts/test with them on, and both with the same flags,
# so switching between the two rebuilds no library. Its test code compiles
# at -O0: optimising GoogleTest's and the cases' code was an eighth to two
# fifths of a test batch's compile time; the code under test keeps the tree's level.
# The clang tree ($QUILLET_CLANG_BUILD, default build-clang/) builds the
# tests and the fuzz targets with AddressSanitizer and
# UndefinedBehaviorSanitizer at -O1 with line tables (uncompressed), the
# test code at -O0 (half its compile time, and the tests took no more CPU)
# and without the null and alignment checks (cmake/QuilletBuild.cmake says
# why); no benchmarks.
# Its libraries stay at -O1 but for the application's tiers of widgets,
# holders and handlers and the packages beside them that are mostly glue
# between Qt calls (quillet_sanitized_unoptimized): those compile in about
# half the CPU at -O0 (a quarter of the tree's build), while the tests spend
# their time below them. With every library at -O0 the tests took about half
# as much CPU again, the real-window entries twice the wall time, and the
# fuzzers, which run for a fixed time on the same libraries, ran 18 to 40
# times fewer inputs; with only these at -O0 the same tests took 5 % more CPU
# and the fuzzed readers, the records, the storage and the renderers keep
# their speed.

quillet_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
quillet_gcc_tree=${QUILLET_BUILD:-$quillet_root/build}
quillet_clang_tree=${QUILLET_CLANG_BUILD:-$quillet_root/build-clang}

# The flags a tree is configured with: QUILLET_WERROR (default OFF),
# QUILLET_DEBUG_INFO (lines) and QUILLET_OPTIMIZE (empty: -O2) when set in
# the environment or when the tree is new; otherwise the tree keeps its own.
_tree_flags() {
  local tree=$1 name value
  shift
  for name in "$@"; do
    case $name in
      QUILLET_WERROR) value=${QUILLET_WERROR-OFF} ;;
      QUILLET_DEBUG_INFO) value=${QUILLET_DEBUG_INFO-lines} ;;
      QUILLET_OPTIMIZE) value=${QUILLET_OPTIMIZE-} ;;
    esac
    if [[ -n "${!name+set}" || ! -f "$tree/CMakeCache.txt" ]]; then printf '%s\n' "-D$name=$value"; fi
  done
}

# configure_gcc_tree [cmake arguments...]
configure_gcc_tree() {
  local flags
  mapfile -t flags < <(_tree_flags "$quillet_gcc_tree" QUILLET_WERROR QUILLET_DEBUG_INFO QUILLET_OPTIMIZE)
  cmake -S "$quillet_root" -B "$quillet_gcc_tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" \
    -DQUILLET_TEST_OPTIMIZE=0 "$@" \
    >/dev/null
}

quillet_sanitized_unoptimized="application_base;application_settings;application_document;application_runtime;\
application_ui;application;host;material_vireo;chordkit;tov_sysapi"

# configure_clang_tree [cmake arguments...]
configure_clang_tree() {
  local flags
  mapfile -t flags < <(_tree_flags "$quillet_clang_tree" QUILLET_WERROR)
  cmake -S "$quillet_root" -B "$quillet_clang_tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DQUILLET_SANITIZE=address,undefined "${flags[@]}" \
    -DQUILLET_DEBUG_INFO=lines -DQUILLET_COMPRESS_DEBUG_INFO=OFF -DQUILLET_OPTIMIZE=1 -DQUILLET_TEST_OPTIMIZE=0 -DQUILLET_TEST_NO_SANITIZE=null,alignment \
    "-DQUILLET_UNOPTIMIZED_PACKAGES=$quillet_sanitized_unoptimized" \
    -DQUILLET_BUILD_TESTS=ON -DQUILLET_BUILD_BENCH=OFF -DQUILLET_BUILD_FUZZ=ON "$@" >/dev/null
}

# What the sanitizers do when a program of the clang tree runs: stop at the
# first finding, with its stack. Their cost is mostly bookkeeping of
# allocations; these settings halve it for the tests that allocate much
# (shorter allocation stacks, no fill of new blocks, a smaller quarantine of
# freed ones, which still holds what a test freed a moment ago).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:malloc_context_size=10:max_malloc_fill_size=0:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$quillet_root/scripts/lib/lsan.supp:print_suppressions=0}

# test_environment tree: what a tree's tests run with (scripts/test and
# scripts/test-cost): no display but the offscreen one. LeakSanitizer's
# suppressions (above) are one file, scripts/lib/lsan.supp.
test_environment() {
  export QT_QPA_PLATFORM=offscreen
}
