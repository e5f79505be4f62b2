#!/usr/bin/env bash
# Builds the program (release with debug info), assembles build/app/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_TESTS=OFF \
  -DTESSARO_APP_DIR="$PWD/build/app" >/dev/null
# The build's lines but ninja's progress; all of them go to its log.
log=build/release/build.log
set +e
cmake --build build/release --target tessaro_app -- -j"$(nproc)" 2>&1 | tee "$log" | grep -v '^\['
piped=("${PIPESTATUS[@]}")
set -e
if [ "${piped[0]}" -ne 0 ]; then
  echo "run.sh: the build failed (status ${piped[0]}); its output is in $PWD/$log" >&2
  exit "${piped[0]}"
fi
if [ "${piped[1]}" -ne 0 ]; then
  echo "run.sh: the build's log could not be written: $PWD/$log" >&2
  exit 1
fi
cd build/app
exec ./tessaro "$@"
