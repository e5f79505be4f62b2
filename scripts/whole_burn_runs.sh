#!/usr/bin/env bash
# Whole runs of the program as a user makes them, one after another: the
# program (a build's user_run_driver, main() that says when the program is
# ready for the next key, on the build's program folder) on an Xvfb of its
# own, each clip added through the Open dialog (Ctrl+O, its full name typed,
# Enter), F9, the box that ends the run answered with Enter, the window closed
# with Alt+F4; the image recorder writes the disc image. Keys go through
# xdotool, with no window manager. A run passes when the finished box came, the
# program ends with status 0, the image is written and no process left a
# ThreadSanitizer report (the program started with TSAN_OPTIONS log_path
# pointing into the run's folder; a build without it writes nothing there).
#
# The clip sets (-s), H.264 and AAC made with ffmpeg:
#   pieces  a 45 s 320x240 clip (cut in pieces) beside a 3 s one
#   mixed   one 90 s 1080p clip beside five 15 s 1080p clips
#   small   the mixed set at 640x360
# CLIPS=<folder> keeps the clips there for later calls (they are made once).
# RUN_PREFIX is put before the program's command (test.sh: setarch -R, which
# ThreadSanitizer needs). Each run's wall and status are printed; the last line
# counts the runs that passed and failed. -k goes on after a failed run. -c
# cancels each run in its conversion instead (Enter on the step dialog's Cancel,
# Enter on Yes in the question): it passes when the run ends without an image
# and the program closes with status 0.
# Usage: whole_burn_runs.sh [-s pieces|mixed|small] [-n runs] [-k] [-c] <build folder>
set -euo pipefail
set_name=pieces
runs=1
keep_going=
cancel=
while getopts s:n:kc opt; do
    case $opt in
        s) set_name=$OPTARG ;;
        n) runs=$OPTARG ;;
        k) keep_going=1 ;;
        c) cancel=1 ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "usage: $0 [-s pieces|mixed|small] [-n runs] [-k] [-c] <build folder>" >&2; exit 2; }
build=$(cd "$1" && pwd)
[ -x "$build/app/tessaro" ] || { echo "no program folder in $build: build tessaro_app" >&2; exit 2; }
[ -x "$build/tests/ui/user_run_driver" ] || { echo "no user_run_driver in $build: build it" >&2; exit 2; }
case $set_name in pieces | mixed | small) ;; *) echo "unknown clip set $set_name" >&2; exit 2 ;; esac
for tool in Xvfb xdotool ffmpeg; do
    command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaro_whole_runs.XXXXXX")
xvfb=
program=
cleanup() {
    # Only what this script started, by its id.
    [ -z "$program" ] || { kill -KILL "$program" 2>/dev/null; wait "$program" 2>/dev/null; } || true
    [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
    [ -n "${KEEP:-}" ] || rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

clips=${CLIPS:-$dir/clips}
mkdir -p "$clips"
# clip <seconds> <size> <name>: made once, kept under CLIPS.
clip() {
    [ -s "$clips/$3" ] && return
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25:duration=$1" \
        -f lavfi -i "sine=frequency=440:duration=$1" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac \
        -shortest "$clips/.$3"
    mv "$clips/.$3" "$clips/$3"
}
files=()
case $set_name in
    pieces)
        clip 45 320x240 "long 45.mp4"
        clip 3 320x240 "short 3.mp4"
        files=("long 45.mp4" "short 3.mp4")
        ;;
    mixed | small)
        size=1920x1080 tag=hd
        [ "$set_name" = small ] && size=640x360 tag=small
        clip 90 $size "$tag 90.mp4"
        clip 15 $size "$tag 15 a.mp4"
        files=("$tag 90.mp4" "$tag 15 a.mp4")
        # Each title a file of its own; the copies read like the first.
        for f in b c d e; do
            [ -s "$clips/$tag 15 $f.mp4" ] || cp "$clips/$tag 15 a.mp4" "$clips/$tag 15 $f.mp4"
            files+=("$tag 15 $f.mp4")
        done
        ;;
esac

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$dir/display")

# The program writes its settings beside itself: a copy of its own.
cp -r "$build/app" "$dir/app"
cp "$build/tests/ui/user_run_driver" "$dir/driver"

# wait_for <seconds> <command...>: until the command succeeds while the
# program runs; fails when the time is up or the program has ended.
wait_for() {
    local limit=$1 i=0
    shift
    until "$@" >/dev/null 2>&1; do
        # Ended meanwhile: what it left is looked at once more.
        kill -0 "$program" 2>/dev/null || { "$@" >/dev/null 2>&1; return; }
        [ $i -lt $((limit * 10)) ] || return 1
        sleep 0.1
        i=$((i + 1))
    done
}
# said <pattern>: the program's output has a line matching it.
said() { grep -q -- "$1" "$run_dir/out"; }
lines() { grep -c -- "$1" "$run_dir/out" || true; }
# more_modals <n>: more than n modal windows have come.
more_modals() { [ "$(lines '^modal ')" -gt "$1" ]; }
# burn_on_again <n>: Burn has come on more than n times.
burn_on_again() { [ "$(lines '^burn on$')" -gt "$1" ]; }
# A search fails when a window goes while xdotool walks the tree: looked for
# again (a box closing as the main window is looked for).
window() {
    local w i
    for i in $(seq 20); do
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -z "$w" ] || { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}
# gone <window name>: no such window, and the search said nothing else.
gone() { [ -z "$(xdotool search --onlyvisible --name "$1" 2>&1)" ]; }
# press <window name> <xdotool key or type arguments...>: to that window, focused first.
press() {
    local w
    w=$(window "$1") || return 1
    shift
    xdotool windowfocus --sync "$w" "$@"
}

# run <n>: one whole run; prints its line, returns non-zero when it failed.
run() {
    local n=$1 status=0 why= start f k modals ons
    run_dir=$dir/run$1
    mkdir -p "$run_dir/home" "$run_dir/iso" "$run_dir/tsan"
    start=$(date +%s.%N)
    # shellcheck disable=SC2086 # the prefix is words
    HOME="$run_dir/home" XDG_CONFIG_HOME="$run_dir/home/config" XDG_DATA_HOME="$run_dir/home/data" \
        TESSARO_RECORDER_DIR="$run_dir/iso" TSAN_OPTIONS="${TSAN_OPTIONS:-} log_path=$run_dir/tsan/report" \
        ${RUN_PREFIX:-} "$dir/driver" "$dir/app/" >"$run_dir/out" 2>"$run_dir/err" &
    program=$!
    wait_for 600 said '^ready$' || why="the main window did not get ready"
    k=0
    for f in "${files[@]}"; do
        [ -z "$why" ] || break
        k=$((k + 1))
        modals=$(lines '^modal ')
        press '^Tessaro$' key ctrl+o || { why="Ctrl+O was not sent"; break; }
        wait_for 300 more_modals "$modals" || { why="Ctrl+O opened no dialog"; break; }
        said '^modal Open:' || { why="not the Open dialog: $(grep '^modal ' "$run_dir/out" | tail -n 1)"; break; }
        press '^Open$' type --delay 12 "$clips/$f" && xdotool key Return || { why="the name was not typed"; break; }
        wait_for 600 said "^files $k\$" || why="$f was not added"
    done
    if [ -z "$why" ] && [ -n "$cancel" ]; then
        modals=$(lines '^modal ')
        ons=$(lines '^burn on$')
        press '^Tessaro$' key F9 || why="F9 was not sent"
        # The step dialog is not modal: it is seen on the server.
        [ -n "$why" ] || wait_for 600 window '^Burn DVD Step 1' || why="F9 opened no conversion dialog"
        [ -n "$why" ] || ! more_modals "$modals" ||
            why="the run ended before its cancel: $(grep '^modal ' "$run_dir/out" | tail -n 1)"
        [ -n "$why" ] || press '^Burn DVD Step 1' key Return || why="the step dialog took no Enter"
        [ -n "$why" ] || wait_for 300 more_modals "$modals" || why="Cancel asked nothing"
        [ -n "$why" ] || grep '^modal ' "$run_dir/out" | tail -n 1 | grep -q '^modal Question:' ||
            why="Cancel asked something else: $(grep '^modal ' "$run_dir/out" | tail -n 1)"
        [ -n "$why" ] || press '^Question$' key Return || why="the question took no Enter"
        [ -n "$why" ] || wait_for "${CANCEL_WAIT:-600}" burn_on_again "$ons" || why="the cancelled run did not end: $(tail -n 1 "$run_dir/out")"
        [ -n "$why" ] || press '^Tessaro$' key alt+F4 || why="Alt+F4 was not sent"
        [ -n "$why" ] || wait_for 300 said '^ended$' || why="the program did not end after Alt+F4"
    elif [ -z "$why" ]; then
        modals=$(lines '^modal ')
        ons=$(lines '^burn on$')
        press '^Tessaro$' key F9 || why="F9 was not sent"
        # The run ends with a box: the finished one, or one that says why not.
        [ -n "$why" ] || wait_for 3600 more_modals "$modals" || why="no box ended the run"
        if [ -z "$why" ]; then
            grep '^modal ' "$run_dir/out" | tail -n 1 | grep -q 'Finish burning\.' ||
                why="the run ended with: $(grep '^modal ' "$run_dir/out" | tail -n 1)"
            press '^Hint$' key Return || why="${why:+$why; }the box took no Enter"
        fi
        if [ -z "$why" ]; then
            wait_for 120 gone '^Hint$' || why="the box stayed open"
            # Closed once the window takes input again, as a user would.
            [ -n "$why" ] || wait_for 300 burn_on_again "$ons" || why="the run did not end after its box"
            [ -n "$why" ] || press '^Tessaro$' key alt+F4 || why="Alt+F4 was not sent"
            [ -n "$why" ] || wait_for 300 said '^ended$' || why="the program did not end after Alt+F4"
        fi
    fi
    # SHOT=<file>: the screen as the failed run left it (ImageMagick's import).
    [ -z "$why" ] || [ -z "${SHOT:-}" ] || import -window root "$SHOT" 2>/dev/null || true
    # STACKS=1: the threads' stacks of a program that is still there (gdb).
    if [ -n "$why" ] && [ -n "${STACKS:-}" ] && kill -0 "$program" 2>/dev/null; then
        gdb -p "$program" -batch -ex "thread apply all bt" >"$run_dir/stacks" 2>&1 || true
        echo "--- the threads' stacks"
        grep -E '^Thread|^#' "$run_dir/stacks" | head -n 200
    fi
    [ -z "$why" ] || kill -KILL "$program" 2>/dev/null || true
    wait "$program" || status=$?
    program=
    local wall
    wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
    if [ -z "$why" ]; then
        if [ "$status" -ne 0 ]; then
            why="the program ended with status $status"
        elif [ -z "$cancel" ] && ! ls "$run_dir/iso"/*.iso >/dev/null 2>&1; then
            why="no image was written"
        elif [ -n "$cancel" ] && ls "$run_dir/iso"/*.iso >/dev/null 2>&1; then
            why="the cancelled run wrote an image"
        fi
    fi
    if ls "$run_dir/tsan"/report* >/dev/null 2>&1; then
        why="${why:+$why; }ThreadSanitizer reported (program status $status)"
    fi
    if [ -z "$why" ]; then
        if [ -n "$cancel" ]; then
            echo "run $n: passed, cancelled, status 0, $wall s"
        else
            echo "run $n: passed, status 0, $wall s, image $(du -m "$run_dir"/iso/*.iso | awk '{ s += $1 } END { print s }') MB"
        fi
        [ -n "${KEEP:-}" ] || rm -rf "$run_dir"
        return 0
    fi
    echo "run $n: FAILED: $why (status $status, $wall s)"
    for r in "$run_dir"/tsan/report*; do [ -e "$r" ] && { echo "--- $r"; cat "$r"; }; done
    echo "--- the program's output"
    tail -n 20 "$run_dir/out"
    echo "--- its errors (last lines)"
    tail -n 40 "$run_dir/err"
    [ -n "${KEEP:-}" ] || rm -rf "$run_dir"
    return 1
}

passed=0 failed=0
for n in $(seq "$runs"); do
    if run "$n"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        [ -n "$keep_going" ] || break
    fi
done
echo "whole runs of set $set_name: $passed passed, $failed failed"
[ $failed -eq 0 ]
