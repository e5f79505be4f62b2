#!/bin/sh
# A whole Burn of three clips (3 s 640x480, 4 s 960x540 16:9, 5 s 480x360,
# H.264 and AAC) as the user makes it: the program on an Xvfb of its own, F9
# pressed with xdotool, the image recorder writing the disc image, timed from
# the Burn action to the finished box (bench/ui/whole_burn_driver.cpp). With
# two builds they take turns, A B A B ..., $ROUNDS times each (default 5), so
# that a change in the machine's load falls on both.
#
# Each round prints its wall and, from the run's timeline (TESSARO_TIMELINE,
# platform/system/timeline.h; a build without it prints "-"):
#   tools     the tools' critical path: the time in which at least one tool
#             of the run was running (the tools of the batch files and the
#             children the program starts itself; the command processor is ours)
#   own work  the time in which no tool ran but a step's own work did (the
#             menu pictures composed on a worker of the program)
#   outside   the wall outside both: starting tools and noticing their ends,
#             the step dialogs, the checks and the image written in-process
# then per build the minimum, median and maximum of each, and with two builds
# the ratio of the walls' medians (B / A) and the minimum, median and maximum
# of the ratios round by round. VERBOSE=1 also prints each round's
# timeline with the gaps between tools of more than 10 ms.
# Usage: whole_burn_bench.sh <build A> [<build B>]
#   a build folder configured with -DTESSARO_BENCH=ON and its whole_burn_driver built
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build folder> [<second build folder>]" >&2; exit 2; }
rounds=${ROUNDS:-5}
for b in "$@"; do
    [ -x "$b/bench/ui/whole_burn_driver" ] || { echo "no $b/bench/ui/whole_burn_driver: build that target" >&2; exit 1; }
    [ -x "$b/app/tessaro-cmd" ] || { echo "no program folder $b/app: build tessaro_app" >&2; exit 1; }
done
for tool in Xvfb xdotool ffmpeg jpeg2yuv mplex spumux dvdauthor timeout; do
    command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaro_whole_burn.XXXXXX")
xvfb=
driver=
cleanup() {
    [ -z "$driver" ] || { kill "$driver" 2>/dev/null; wait "$driver" 2>/dev/null; } || true
    [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM

mkdir "$dir/clips"
clip() {
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25:duration=$1" \
        -f lavfi -i "sine=frequency=440:duration=$1" -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$dir/clips/$3"
}
clip 3 640x480 "clip 1.mp4"
clip 4 960x540 "clip 2.mp4"
clip 5 480x360 "clip 3.mp4"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>/dev/null &
xvfb=$!
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$dir/display")

# Each build runs from a copy of its program folder (the program writes its
# settings beside itself), with the settings of a new user of its own.
k=0
for b in "$@"; do
    k=$((k + 1))
    cp -r "$b/app" "$dir/app$k"
    mkdir -p "$dir/home$k" "$dir/iso$k"
done

# round <k> <build> <round>: one Burn; appends "<k> <wall> <tools> <outside>" to results.
round() {
    k=$1 b=$2 r=$3
    out=$dir/driver$k.$r
    line=$dir/timeline$k.$r
    rm -f "$out" "$line" "$dir/iso$k"/*
    HOME="$dir/home$k" XDG_DATA_HOME="$dir/home$k/data" XDG_CONFIG_HOME="$dir/home$k/config" \
        TESSARO_RECORDER_DIR="$dir/iso$k" TESSARO_TIMELINE="$line" \
        timeout 300 "$b/bench/ui/whole_burn_driver" "$dir/app$k/" "$dir/clips/clip 1.mp4" "$dir/clips/clip 2.mp4" \
        "$dir/clips/clip 3.mp4" >"$out" 2>"$out.err" &
    driver=$!
    i=0
    while ! grep -q '^ready' "$out" 2>/dev/null; do
        kill -0 "$driver" 2>/dev/null || { cat "$out" "$out.err" >&2; echo "the program ended before it was ready" >&2; exit 1; }
        [ $i -lt 1200 ] || { echo "the program did not get ready" >&2; exit 1; }
        sleep 0.05
        i=$((i + 1))
    done
    xdotool search --sync --onlyvisible --name '^Tessaro$' windowfocus --sync key F9
    rc=0
    wait "$driver" || rc=$?
    driver=
    [ $rc -eq 0 ] || { cat "$out" "$out.err" >&2; echo "the run did not end with the finished box (exit $rc)" >&2; exit 1; }
    ls "$dir/iso$k"/*.iso >/dev/null 2>&1 || { echo "no image written" >&2; exit 1; }
    start=$(awk '$1 == "burn" { print $2 }' "$out")
    end=$(awk '$1 == "finished" { print $2 }' "$out")
    [ -s "$line" ] || : >"$line"
    awk -v k="$k" -v s="$start" -v e="$end" -v verbose="${VERBOSE:-0}" '
        # Tools: what the command processor starts, and what the program starts
        # itself that is not a batch file, keyed by pid and where it ran; work:
        # the work of a step on a worker of the program.
        $2 == "tool-start" { key = $3 " " $4; from[key] = $1; name[key] = $NF; next }
        $2 == "tool-end" { key = $3 " " $4; if (key in from) { n++; a[n] = from[key]; z[n] = $1; nm[n] = name[key] " " $4; tool[n] = 1 }; next }
        $2 == "work-start" { wfrom[$3] = $1; next }
        $2 == "work-end" { if ($3 in wfrom) { n++; a[n] = wfrom[$3]; z[n] = $1; nm[n] = "work " $3; tool[n] = 0 }; next }
        $2 == "step-start" { steps = steps sprintf("  %8.3f %s\n", $1 - s, $3) }
        # The time within [s, e] covered by the intervals whose kind is in kinds.
        function covered(kinds,    i, cur, sum, f, t) {
            cur = s; sum = 0
            for (i = 1; i <= n; i++) {
                if (!((tool[i] ? "t" : "w") ~ kinds)) continue
                f = a[i] < s ? s : a[i]; t = z[i] > e ? e : z[i]
                if (t <= cur) continue
                sum += t - (f > cur ? f : cur); cur = t
            }
            return sum
        }
        END {
            wall = e - s
            if (n == 0) { printf "%d %.3f - - -\n", k, wall; exit }
            # Order by start (few intervals: a plain sort).
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) {
                t = a[i]; a[i] = a[j]; a[j] = t; t = z[i]; z[i] = z[j]; z[j] = t; t = nm[i]; nm[i] = nm[j]; nm[j] = t
                t = tool[i]; tool[i] = tool[j]; tool[j] = t }
            tools = covered("t"); both = covered("[tw]")
            printf "%d %.3f %.3f %.3f %.3f\n", k, wall, tools, both - tools, wall - both
            if (verbose == 1) {
                printf "build %d: steps\n%s", k, steps > "/dev/stderr"
                cur = s
                for (i = 1; i <= n; i++) {
                    printf "  %8.3f %8.3f %s\n", a[i] - s, z[i] - s, nm[i] > "/dev/stderr"
                    if (a[i] - cur > 0.010) printf "  gap %6.3f s before it\n", a[i] - cur > "/dev/stderr"
                    if (z[i] > cur) cur = z[i]
                }
                if (e - cur > 0.010) printf "  gap %6.3f s to the finished box\n", e - cur > "/dev/stderr"
            }
        }' "$line" >>"$dir/results"
    tail -n 1 "$dir/results" |
        awk '{ printf "build %s round '"$r"': wall %s s, tools %s s, own work %s s, outside %s s\n", $1, $2, $3, $4, $5 }'
}

r=1
while [ $r -le "$rounds" ]; do
    k=0
    for b in "$@"; do
        k=$((k + 1))
        round $k "$b" $r
    done
    r=$((r + 1))
done

# min/median/max of column <c> for build <k>
stats() {
    awk -v k="$1" -v c="$2" '$1 == k && $c != "-" { print $c }' "$dir/results" | sort -n |
        awk '{ v[NR] = $1 } END {
            if (NR == 0) { print "- - -"; exit }
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.3f %.3f %.3f\n", v[1], m, v[NR] }'
}
echo
echo "seconds, min / median / max of $rounds rounds"
k=0
for b in "$@"; do
    k=$((k + 1))
    w=$(stats $k 2) t=$(stats $k 3) o=$(stats $k 4) x=$(stats $k 5)
    echo "build $k ($b):"
    # shellcheck disable=SC2086 # each figure is three words
    printf "  %-9s %s / %s / %s\n" wall $w tools $t "own work" $o outside $x
    awk -v k="$k" '$1 == k && $5 != "-" { printf " %.1f", 100 * $5 / $2 } END { print "" }' "$dir/results" |
        sed 's/^/  outside \/ wall per round, %:/'
    eval "median$k=$(echo $w | awk '{ print $2 }')"
done
if [ "$k" -eq 2 ]; then
    awk -v a="$median1" -v b="$median2" 'BEGIN { printf "wall median, build 2 / build 1: %.3f\n", b / a }'
    # Round by round, so that a change of the load between rounds falls on both.
    awk '$1 == 1 { a[++n] = $2 } $1 == 2 { b[++m] = $2 } END { for (i = 1; i <= m; i++) print b[i] / a[i] }' \
        "$dir/results" | sort -n |
        awk '{ v[NR] = $1 } END {
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "wall, build 2 / build 1 round by round: %.3f / %.3f / %.3f\n", v[1], m, v[NR] }'
fi
