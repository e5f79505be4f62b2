#!/bin/sh
# ./run.sh with a stand-in cmake: a build that fails stops it with the build's
# status, naming the log that holds the build's lines, and starts no program
# (an older one may be in build/app); a build that passes starts the program
# with the arguments given.
set -u
src=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/run_script_test.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/tree/scripts" "$dir/tree/build/app" "$dir/bin"
cp "$src/run.sh" "$dir/tree/run.sh"
printf '#!/bin/sh\nexit 0\n' > "$dir/tree/scripts/install-deps.sh"
printf '#!/bin/sh\necho started "$@" > "%s"\n' "$dir/started" > "$dir/tree/build/app/tessaro"
# The build prints ninja's progress and an error, and ends with BUILD_STATUS.
cat > "$dir/bin/cmake" <<'STANDIN'
#!/bin/sh
case "$1" in
  --build) echo "[1/2] Building CXX object a.cpp.o"; echo "a.cpp:1:1: error: the build's own line"; exit "${BUILD_STATUS:-0}" ;;
  *) mkdir -p build/release ;;
esac
STANDIN
chmod +x "$dir/tree/run.sh" "$dir/tree/scripts/install-deps.sh" "$dir/tree/build/app/tessaro" "$dir/bin/cmake"
fail=0
no() { echo "FAIL: $*"; fail=1; }

BUILD_STATUS=3 PATH="$dir/bin:$PATH" "$dir/tree/run.sh" > "$dir/out" 2>&1
st=$?
[ $st -eq 3 ] || no "a failed build ended run.sh with status $st, not the build's 3"
[ ! -e "$dir/started" ] || no "a failed build started the program"
grep -q "build/release/build.log" "$dir/out" || no "a failed build did not name its log: $(cat "$dir/out")"
grep -q "error: the build's own line" "$dir/tree/build/release/build.log" || no "the log does not hold the build's lines"
grep -q '^\[1/2\]' "$dir/out" && no "ninja's progress was shown"
grep -q "error: the build's own line" "$dir/out" || no "the build's error was not shown"

BUILD_STATUS=0 PATH="$dir/bin:$PATH" "$dir/tree/run.sh" "a b" c > "$dir/out" 2>&1
st=$?
[ $st -eq 0 ] || no "a passing build ended run.sh with status $st: $(cat "$dir/out")"
[ "$(cat "$dir/started" 2>/dev/null)" = "started a b c" ] || no "a passing build did not start the program with its arguments"
exit $fail
