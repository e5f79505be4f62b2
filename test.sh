#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (clang) and runs every
# test and each fuzz target briefly, all from one build of the libraries; then the
# threaded tests (the thumbnail grid's loading, windows' pixels read while they are
# drawn, the burning library's writes) and one whole run of the program under
# ThreadSanitizer, built with the default compiler (the one ./run.sh builds the
# program with). Between the two, the tests whose outcome hangs on what the
# converter prints run again against Debian 13's converter (ffmpeg 7.1, from a
# root of its own that scripts/converter_root.sh makes once into the user's
# cache; TESSARO_NO_CONVERTER_ROOT skips them). A compiler warning fails each of
# these builds (TESSARO_WERROR); ./run.sh's does not.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --tests
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The test programs share a precompiled header; the cache may serve the sources that
# use it (no macro in it depends on the time). The header holds its clone's paths:
# the cache hashes its sum file instead (tests/CMakeLists.txt), so that a fresh
# clone's tests are served too.
export CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_PCH_EXTSUM=1
jobs=$(nproc)
# Line tables only (-g1): sanitizer reports still name file and line, and the
# builds compile about a fifth faster than with full debug information.
flags="-O1 -g1"
status=0
# What a run left out, told as it is left out and again at the end.
left_out=()
leave_out() { echo "test.sh: !!! $1" >&2; left_out+=("$1"); }
# The tests of the last ctest run that skipped themselves (a system that lets no
# user mount a file system, no freezer group): left out too, their reasons in the log.
leave_out_skipped() {  # <phase>
  local log=build/test/Testing/Temporary/LastTest.log name
  [ -f "$log" ] || return 0
  while IFS= read -r name; do
    leave_out "$name skipped itself in $1 (its reason: $log)"
  done < <(grep -oE '^\[  SKIPPED \] [A-Za-z0-9_/]+\.[^ ]+' "$log" | cut -c14- | sort -u)
}
# Each phase's time goes to the log, so that a slow run shows where its time went.
phase_start=$SECONDS
phase() { echo "test.sh: $1 took $((SECONDS - phase_start)) s" >&2; phase_start=$SECONDS; }

# On a failed build, show each failed step's own output (the log's tail is often
# other steps' warnings), then build once more: a step the machine broke (memory,
# disk) passes the second time, a real error fails again.
show_failed() { grep -n -A 60 '^FAILED:' "$1" | head -n 400 || true; tail -n 20 "$1"; }
build() {  # <build folder> <log name> [ninja arguments...]
  local dir=$1 log=$2
  shift 2
  if ! cmake --build "$dir" -- -j"$jobs" "$@" > "build/$log.log" 2>&1; then
    show_failed "build/$log.log"
    echo "test.sh: the build in $dir failed; building once more" >&2
    cmake --build "$dir" -- -j"$jobs" "$@" > "build/$log-2.log" 2>&1 || { show_failed "build/$log-2.log"; exit 1; }
  fi
}

# The tests and the fuzz targets (TESSARO_FUZZ_SECONDS each, default 10). The
# libraries compile sixteen sources per compiler run (TESSARO_UNITY); the
# ThreadSanitizer build below compiles its sources one by one, so that a source
# that leans on another's includes still fails there.
mkdir -p build
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSARO_SANITIZE=ON -DTESSARO_FUZZ=ON -DTESSARO_TESTS=ON -DTESSARO_WERROR=ON -DTESSARO_UNITY=16 \
  -DCMAKE_CXX_FLAGS_DEBUG="$flags" -DCMAKE_C_FLAGS_DEBUG="$flags" \
  -DTESSARO_FUZZ_SECONDS="${TESSARO_FUZZ_SECONDS:-10}" >/dev/null
build build/test test-build
phase "the sanitized build"
(cd build/test && ctest --output-on-failure -j"$jobs" "$@") || status=1
leave_out_skipped "the tests"
phase "the tests and fuzz runs"

# The converter's rows against Debian 13's converter, first on PATH: the tables of
# titles in pieces, the run-failure rows, and the interlaced rows (the fields'
# table, the interlaced production row, the titles whose fields are read late).
converter_rows='^(pipeline_title_pieces_[a-z]+_e2e_test|run_failures_e2e_test)/|^pipeline_interlace_e2e_test$'
converter_rows+='|^production_e2e_test/ProductionNames\.AnInterlacedCamera|^main_convert_e2e_test/.*LateFields\.'
if [ -n "${TESSARO_NO_CONVERTER_ROOT:-}" ]; then
  leave_out "the converter's rows were NOT run against Debian 13's ffmpeg 7.1 (TESSARO_NO_CONVERTER_ROOT is set)"
elif ! converter_bin=$(scripts/converter_root.sh); then
  leave_out "the converter's rows were NOT run against Debian 13's ffmpeg 7.1: scripts/converter_root.sh could not make its root"
elif ! version=$(PATH="$converter_bin:$PATH" ffmpeg -hide_banner -version); then
  echo "test.sh: Debian 13's ffmpeg does not start from $converter_bin" >&2
  status=1
else
  echo "test.sh: the converter's rows again, with ${version%%$'\n'*}" >&2
  (cd build/test && PATH="$converter_bin:$PATH" ctest --output-on-failure -j"$jobs" -R "$converter_rows") || status=1
  leave_out_skipped "the converter's rows with ${version%%$'\n'*}"
  phase "the converter's rows with Debian 13's ffmpeg"
fi

# Under ThreadSanitizer (its own build; TESSARO_NO_TSAN skips it): the thumbnail
# grid's threaded loading, windows' pixels read while they are drawn, the burning
# library's writes and erases beside libburn's threads (on the image recorder and
# on pseudo-drives), the readers of the sources beside the window (each read on a
# thread of its own), and one whole run of the program as a user makes it (a clip
# cut in pieces and a short one, added through the Open dialog, F9, the finished
# box, Alt+F4) through the real tools; any report fails. Address-space layout
# randomisation is turned off, which ThreadSanitizer needs on newer kernels.
if [ -n "${TESSARO_NO_TSAN:-}" ]; then
  leave_out "the ThreadSanitizer tests were NOT run (TESSARO_NO_TSAN is set)"
elif ! setarch "$(uname -m)" -R true 2>/dev/null; then
  leave_out "the ThreadSanitizer tests were NOT run: this machine cannot turn off address-space randomisation"
else
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_TSAN=ON -DTESSARO_TESTS=ON -DTESSARO_WERROR=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="$flags" -DCMAKE_C_FLAGS_DEBUG="$flags" >/dev/null
  build build/tsan tsan-build multiview_load_test win_surface_lock_test screen_x11_painting_test \
    burnlib_recorder_test burnlib_drive_test pipeline_piece_checks_test pipeline_stream_times_reader_test \
    pipeline_field_order_test tessaro_app user_run_driver
  phase "the ThreadSanitizer build"
  tsan_options="halt_on_error=1 suppressions=$PWD/tests/tsan_suppressions.txt"
  # On the headless screen (with the pieces' checks beside the window); then the
  # x11 screen's reader thread putting windows' pixels while they are drawn (its
  # own Xvfb when DISPLAY is not set).
  for t in imaging/views/multiview_load_test platform/win/win_surface_lock_test platform/burnlib/burnlib_recorder_test \
    platform/burnlib/burnlib_drive_test pipeline/pipeline_piece_checks_test pipeline/pipeline_stream_times_reader_test \
    pipeline/pipeline_field_order_test; do
    TESSARO_SCREEN=headless TSAN_OPTIONS="$tsan_options" setarch "$(uname -m)" -R build/tsan/tests/$t || status=1
  done
  TSAN_OPTIONS="$tsan_options" setarch "$(uname -m)" -R build/tsan/tests/platform/screen/screen_x11_painting_test ||
    status=1
  TSAN_OPTIONS="$tsan_options" RUN_PREFIX="setarch $(uname -m) -R" scripts/whole_burn_runs.sh -s pieces build/tsan ||
    status=1
  phase "the ThreadSanitizer tests and whole run"
fi
for what in "${left_out[@]}"; do
  printf '\ntest.sh: !!! %s\n' "$what" >&2
done
exit $status
