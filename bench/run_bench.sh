#!/bin/sh
# Whole runs of the program from the Burn action, headless, beside the bare
# serial chain: the same tool command lines run from a shell script one after
# another on the same clips. Each side runs in a session of its own (setsid) and
# they take turns, $ROUNDS times each (default 2), so that a change in the
# machine's load falls on both. For each set of clips it prints each step's
# time (ms, summed over the rounds), both totals and their ratio, then each
# side's whole session (process start to its end) and their ratio. Processes a
# session leaves behind are counted, reported and ended by their session.
# Usage: run_bench.sh <release build folder with TESSARO_BENCH=ON> [seconds of each clip...]
# Without seconds it runs two sets: three clips of 3, 4 and 5 s, then eight
# clips of 10 s.
set -eu
build=${1:?usage: $0 <build folder> [clip seconds...]}
shift
bench=$build/bench/ui/production_bench
[ -x "$bench" ] || { echo "no $bench: build the production_bench target" >&2; exit 1; }
for tool in ffmpeg jpeg2yuv mpeg2enc mplex spumux dvdauthor genisoimage setsid ps pkill; do
    command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaro_run_bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
rounds=${ROUNDS:-2}

now() { date +%s%N; }

# in_session <name> <command...>: runs the command as the leader of a new
# session and waits for it; appends "<name> session <ms>" to times.txt. What is
# left of the session afterwards is counted in leftovers.txt and ended.
in_session() {
    name=$1
    shift
    start=$(now)
    rc=0
    setsid -w sh -c 'echo $$ > "$0"; exec "$@"' "$dir/$name.sid" "$@" || rc=$?
    end=$(now)
    sid=$(cat "$dir/$name.sid")
    left=$(ps -o pid= -s "$sid" | wc -l)
    if [ "$left" -gt 0 ]; then
        { echo "$name: $left processes of its session outlived it:"; ps -o pid=,args= -s "$sid"; } \
            >> "$dir/leftovers.log" || true
        pkill -KILL -s "$sid" || true
    fi
    echo "$left" >> "$dir/leftovers.txt"
    echo "$name session $(( (end - start) / 1000000 ))" >> "$dir/times.txt"
    return $rc
}

# run_set <label> <seconds...>
run_set() {
    label=$1
    shift
    rm -rf "$dir/clips" "$dir/bare" "$dir/times.txt" "$dir/leftovers.txt" "$dir/leftovers.log"
    mkdir "$dir/clips"
    n=0
    for s in "$@"; do
        ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=$s \
            -f lavfi -i sine=frequency=440:duration=$s -c:v mpeg4 -c:a aac -shortest "$dir/clips/clip$n.mp4"
        n=$((n + 1))
    done
    r=0
    while [ $r -lt "$rounds" ]; do
        in_session program env TESSARO_SCREEN=headless TESSARO_BENCH_CLIPS="$dir/clips" TESSARO_BENCH_OUT="$dir" \
            "$bench" --gtest_brief=1 > "$dir/program.txt" 2>&1 ||
            { cat "$dir/program.txt"; exit 1; }
        in_session bare sh "$dir/bare.sh" > "$dir/bare.txt" ||
            { cat "$dir/bare.txt" "$dir/bare/tools.log"; exit 1; }
        grep -E '^program ' "$dir/program.txt" >> "$dir/times.txt"
        cat "$dir/bare.txt" >> "$dir/times.txt"
        r=$((r + 1))
    done
    left=$(awk '{ n += $1 } END { print n + 0 }' "$dir/leftovers.txt")
    awk -v rounds="$rounds" -v label="$label" -v left="$left" '
        $1 == "program" && $2 == "cpu" { cpu += $3; next }
        $1 == "program" && $2 == "total" { pt += $3; next }
        $2 == "session" { s[$1] += $3; next }
        $1 == "program" { if (!($2 in p)) order[++n] = $2; p[$2] += $3 }
        $1 == "bare" { b[$2] += $3; bt += $3 }
        END {
            printf "%s, %d rounds, sums in ms\n%-16s %10s %10s\n", label, rounds, "step", "program", "bare"
            for (i = 1; i <= n; ++i) printf "%-16s %10d %10d\n", order[i], p[order[i]], b[order[i]]
            printf "%-16s %10d %10d\nratio %.3f\n", "total", pt, bt, pt / bt
            printf "%-16s %10d %10d\nsession ratio %.3f\n", "whole session", s["program"], s["bare"],
                s["program"] / s["bare"]
            printf "processor time of the program itself %d ms\n", cpu
            printf "processes left by a session %d\n\n", left
        }' "$dir/times.txt"
    [ ! -s "$dir/leftovers.log" ] || cat "$dir/leftovers.log"
}

if [ $# -gt 0 ]; then
    run_set "clips of $* s" "$@"
else
    run_set "three clips of 3, 4 and 5 s" 3 4 5
    run_set "eight clips of 10 s" 10 10 10 10 10 10 10 10
fi
