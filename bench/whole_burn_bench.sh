#!/bin/sh
# A whole Burn as the user makes it: the program on an Xvfb of its own, F9
# pressed with xdotool, the image recorder writing the disc image, timed from
# the press of F9 to the moment the X server maps the finished box
# (bench/ui/whole_burn_driver.cpp). Up to three builds take turns, each round
# in another order (A B C, C B A, ...), $ROUNDS times each (default 5), so that
# a change in the machine's load falls on all of them.
#
# The clip sets (-s, a comma-separated list, default "short"), H.264 and AAC
# made with ffmpeg:
#   short   three short clips: 3 s 640x480, 4 s 960x540 16:9, 5 s 480x360
#   long    three 1080p clips of 90, 90 and 15 s
#   mixed   one 90 s 1080p clip beside five 15 s 1080p clips
#   five    one 5-minute 1080p clip alone
#   ten     one 10-minute 1080p clip alone
#   uhd     one 60 s 3840x2160 10-bit HEVC clip alone (a phone's, 30 pictures
#           a second; libx265)
# CLIPS=<folder> keeps the clips there for later calls (they are made once).
#
# Each round prints its wall and, from the run's timeline (TESSARO_TIMELINE,
# platform/system/timeline.h; a build without it prints "-"), within that wall:
#   tools     the tools' critical path: the time in which at least one tool
#             of the run was running (the tools of the batch files and the
#             children the program starts itself; the command processor is ours)
#   own work  the time in which no tool ran but a step's own work did (the
#             menu pictures composed on a worker of the program, the disc
#             image laid out and written by the burn step)
#   outside   the wall outside both: starting tools and noticing their ends,
#             the step dialogs, the checks, the image written in-process, the
#             way of the key and of the box through the X server
#   no tool   own work and outside, as a share of the wall
#   cpu       the processor seconds of the program and every tool it ran
#             (user and system, from its start to its end: the reading of
#             the clips as they are added included; a tool killed before
#             its launcher collected it counted too: processor_seconds.py)
# then per set and build the minimum, median and maximum of each, and per
# pair of builds the ratio of the walls' medians and the minimum, median and
# maximum of the ratios round by round; last, one table of all sets and the
# load average seen. VERBOSE=1 also prints each round's timeline with the
# gaps between tools of more than 10 ms. A title made again in one line after
# its pieces ran is said on the error output, with its cause, in every round.
# Usage: whole_burn_bench.sh [-s short,long,mixed,five,ten,uhd] <build A> [<build B> [<build C>]]
#   a build folder configured with -DTESSARO_BENCH=ON and its whole_burn_driver
#   and tessaro_app built. TOOLS_1, TOOLS_2, TOOLS_3: a folder put first on
#   PATH for that build's rounds (another converter's, say; the same build may
#   be named twice to set two converters side by side).
set -eu
sets=short
if [ "${1:-}" = "-s" ]; then
    [ $# -ge 2 ] || { echo "-s needs a list of sets" >&2; exit 2; }
    sets=$(echo "$2" | tr ',' ' ')
    shift 2
fi
[ $# -ge 1 ] && [ $# -le 3 ] || {
    echo "usage: $0 [-s short,long,mixed,ten,uhd] <build folder> [<build folder> [<build folder>]]" >&2
    exit 2
}
for s in $sets; do
    case $s in short | long | mixed | five | ten | uhd) ;; *) echo "unknown clip set $s (short, long, mixed, five, ten, uhd)" >&2; exit 2 ;; esac
done
rounds=${ROUNDS:-5}
here=$(cd "$(dirname "$0")" && pwd)
for b in "$@"; do
    [ -x "$b/bench/ui/whole_burn_driver" ] || { echo "no $b/bench/ui/whole_burn_driver: build that target" >&2; exit 1; }
    [ -x "$b/app/tessaro-cmd" ] || { echo "no program folder $b/app: build tessaro_app" >&2; exit 1; }
done
for tool in Xvfb xdotool ffmpeg jpeg2yuv mplex spumux dvdauthor timeout /usr/bin/time; do
    command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaro_whole_burn.XXXXXX")
xvfb=
driver=
cleanup() {
    # The driver runs under /usr/bin/time, which passes no signal on: its
    # child (timeout, which does) is ended first.
    [ -z "$driver" ] || { kill $(pgrep -P "$driver") "$driver" 2>/dev/null; wait "$driver" 2>/dev/null; } || true
    [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM

clips=${CLIPS:-$dir/clips}
mkdir -p "$clips"
# clip <seconds> <size> <name> [x264 preset]: made once, kept under CLIPS.
clip() {
    [ -s "$clips/$3" ] && return
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25:duration=$1" \
        -f lavfi -i "sine=frequency=440:duration=$1" -c:v libx264 -preset "${4:-medium}" -pix_fmt yuv420p -c:a aac \
        -shortest "$clips/.$3"
    mv "$clips/.$3" "$clips/$3"
}
# The files of set <s>, one a line.
set_files() {
    case $1 in
        short) printf '%s\n' "clip 1.mp4" "clip 2.mp4" "clip 3.mp4" ;;
        long) printf '%s\n' "hd 90 a.mp4" "hd 90 b.mp4" "hd 15 a.mp4" ;;
        mixed) printf '%s\n' "hd 90 a.mp4" "hd 15 a.mp4" "hd 15 b.mp4" "hd 15 c.mp4" "hd 15 d.mp4" "hd 15 e.mp4" ;;
        five) printf '%s\n' "hd 300.mp4" ;;
        ten) printf '%s\n' "hd 600.mp4" ;;
        uhd) printf '%s\n' "uhd hevc10 60.mp4" ;;
    esac
}
for s in $sets; do
    case $s in
        short)
            clip 3 640x480 "clip 1.mp4"
            clip 4 960x540 "clip 2.mp4"
            clip 5 480x360 "clip 3.mp4"
            ;;
        five) clip 300 1920x1080 "hd 300.mp4" veryfast ;;
        ten) clip 600 1920x1080 "hd 600.mp4" veryfast ;;
        uhd)
            if [ ! -s "$clips/uhd hevc10 60.mp4" ]; then
                ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=3840x2160:rate=30:duration=60" \
                    -f lavfi -i "sine=frequency=440:duration=60" -c:v libx265 -preset ultrafast \
                    -x265-params log-level=error -pix_fmt yuv420p10le -tag:v hvc1 -c:a aac -shortest \
                    "$clips/.uhd.mp4"
                mv "$clips/.uhd.mp4" "$clips/uhd hevc10 60.mp4"
            fi
            ;;
        *)
            # Each title a file of its own; the copies read like the first.
            clip 90 1920x1080 "hd 90 a.mp4" veryfast
            clip 15 1920x1080 "hd 15 a.mp4" veryfast
            for f in "hd 90 b.mp4"; do [ -s "$clips/$f" ] || cp "$clips/hd 90 a.mp4" "$clips/$f"; done
            for f in "hd 15 b.mp4" "hd 15 c.mp4" "hd 15 d.mp4" "hd 15 e.mp4"; do
                [ -s "$clips/$f" ] || cp "$clips/hd 15 a.mp4" "$clips/$f"
            done
            ;;
    esac
done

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
: >"$dir/results"
: >"$dir/load"

# round <set> <k> <build> <round>: one Burn; appends
# "<set> <k> <round> <wall> <tools> <own work> <outside> <cpu>" to results.
round() {
    set=$1 k=$2 b=$3 r=$4
    out=$dir/driver$k.$r
    line=$dir/timeline$k.$r
    rm -f "$out" "$line" "$dir/iso$k"/*
    cut -d ' ' -f 1 /proc/loadavg >>"$dir/load"
    set_files "$set" | sed "s|^|$clips/|" >"$dir/files"
    # The clips as arguments, blanks in their names kept.
    set --
    while IFS= read -r f; do set -- "$@" "$f"; done <"$dir/files"
    eval "tools=\${TOOLS_$k:-}"
    PATH="${tools:+$tools:}$PATH" HOME="$dir/home$k" XDG_DATA_HOME="$dir/home$k/data" XDG_CONFIG_HOME="$dir/home$k/config" \
        TESSARO_RECORDER_DIR="$dir/iso$k" TESSARO_TIMELINE="$line" \
        "$here/processor_seconds.py" "$out.cpu" timeout 600 "$b/bench/ui/whole_burn_driver" "$dir/app$k/" "$@" \
        >"$out" 2>"$out.err" &
    driver=$!
    i=0
    while ! grep -q '^ready' "$out" 2>/dev/null; do
        kill -0 "$driver" 2>/dev/null || { cat "$out" "$out.err" >&2; echo "the program ended before it was ready" >&2; exit 1; }
        [ $i -lt 1200 ] || { echo "the program did not get ready" >&2; exit 1; }
        sleep 0.05
        i=$((i + 1))
    done
    xdotool search --sync --onlyvisible --name '^Tessaro$' windowfocus --sync
    # The press on the wall clock, put on the monotonic clock through the pair
    # the driver read at "ready" (xdotool's own start is counted in the wall).
    pressed=$(date +%s.%N)
    xdotool key F9
    rc=0
    wait "$driver" || rc=$?
    driver=
    [ $rc -eq 0 ] || { cat "$out" "$out.err" >&2; echo "the run did not end with the finished box (exit $rc)" >&2; exit 1; }
    ls "$dir/iso$k"/*.iso >/dev/null 2>&1 || { echo "no image written" >&2; exit 1; }
    start=$(awk -v p="$pressed" '$1 == "ready" { printf "%.6f", $2 + (p - $3) }' "$out")
    end=$(awk '$1 == "seen" { print $2 }' "$out")
    [ -n "$end" ] || { cat "$out" >&2; echo "the finished box was not seen" >&2; exit 1; }
    [ -s "$line" ] || : >"$line"
    cpu=$(cat "$out.cpu")
    awk -v set="$set" -v k="$k" -v r="$r" -v s="$start" -v e="$end" -v cpu="$cpu" -v verbose="${VERBOSE:-0}" '
        # Tools: what the command processor starts, and what the program starts
        # itself that is not a batch file, keyed by pid and where it ran; work:
        # the work of a step on a worker of the program.
        $2 == "tool-start" { key = $3 " " $4; from[key] = $1; name[key] = $NF; next }
        $2 == "tool-end" { key = $3 " " $4; if (key in from) { n++; a[n] = from[key]; z[n] = $1; nm[n] = name[key] " " $4; tool[n] = 1 }; next }
        $2 == "work-start" { wfrom[$3] = $1; next }
        $2 == "work-end" { if ($3 in wfrom) { n++; a[n] = wfrom[$3]; z[n] = $1; nm[n] = "work " $3; tool[n] = 0 }; next }
        $2 == "step-start" { steps = steps sprintf("  %8.3f %s\n", $1 - s, $3) }
        # A title made again in one line: its pieces ran for nothing.
        $2 == "title-remade" { c = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", c)
            printf "%s, build %d, round %d: title %d made again in one line: %s\n", set, k, r, $3, c > "/dev/stderr"; next }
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
            if (n == 0) { printf "%s %d %d %.3f - - - %s\n", set, k, r, wall, cpu; exit }
            # Order by start (few intervals: a plain sort).
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) {
                t = a[i]; a[i] = a[j]; a[j] = t; t = z[i]; z[i] = z[j]; z[j] = t; t = nm[i]; nm[i] = nm[j]; nm[j] = t
                t = tool[i]; tool[i] = tool[j]; tool[j] = t }
            tools = covered("t"); both = covered("[tw]")
            printf "%s %d %d %.3f %.3f %.3f %.3f %s\n", set, k, r, wall, tools, both - tools, wall - both, cpu
            if (verbose == 1) {
                printf "%s, build %d: steps\n%s", set, k, steps > "/dev/stderr"
                cur = s
                for (i = 1; i <= n; i++) {
                    printf "  %8.3f %8.3f %s\n", a[i] - s, z[i] - s, nm[i] > "/dev/stderr"
                    if (a[i] - cur > 0.010) printf "  gap %6.3f s before it\n", a[i] - cur > "/dev/stderr"
                    if (z[i] > cur) cur = z[i]
                }
                if (e - cur > 0.010) printf "  gap %6.3f s to the finished box\n", e - cur > "/dev/stderr"
            }
        }' "$line" >>"$dir/results"
    tail -n 1 "$dir/results" | awk '{
        printf "%s, build %s, round %s: wall %s s, tools %s s, own work %s s, outside %s s, cpu %s s", $1, $2, $3, $4, $5, $6, $7, $8
        if ($5 != "-") printf ", no tool %.1f %%", 100 * ($4 - $5) / $4
        print "" }'
}

r=1
while [ $r -le "$rounds" ]; do
    for s in $sets; do
        # Odd rounds A B C, even rounds C B A.
        if [ $((r % 2)) -eq 1 ]; then order=$(seq 1 $#); else order=$(seq $# -1 1); fi
        for k in $order; do
            eval "b=\${$k}"
            round "$s" "$k" "$b" $r
        done
    done
    r=$((r + 1))
done

# min / median / max of column <c> for set <s> and build <k>
stats() {
    awk -v s="$1" -v k="$2" -v c="$3" '$1 == s && $2 == k && $c != "-" { print $c }' "$dir/results" | sort -n |
        awk '{ v[NR] = $1 } END {
            if (NR == 0) { print "- - -"; exit }
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.3f %.3f %.3f\n", v[1], m, v[NR] }'
}
# The no-tool share of each round of set <s>, build <k>, in %: min / median / max.
share() {
    awk -v s="$1" -v k="$2" '$1 == s && $2 == k && $5 != "-" { printf "%.2f\n", 100 * ($4 - $5) / $4 }' "$dir/results" |
        sort -n | awk '{ v[NR] = $1 } END {
            if (NR == 0) { print "- - -"; exit }
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.1f %.1f %.1f\n", v[1], m, v[NR] }'
}
# The walls of set <s>, build <y> over build <x>, round by round: min / median / max.
ratios() {
    awk -v s="$1" -v x="$2" -v y="$3" '$1 == s && $2 == x { a[$3] = $4 } $1 == s && $2 == y { b[$3] = $4 }
        END { for (r in b) if (r in a) print b[r] / a[r] }' "$dir/results" | sort -n |
        awk '{ v[NR] = $1 } END {
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.3f %.3f %.3f\n", v[1], m, v[NR] }'
}
median() { stats "$1" "$2" 4 | awk '{ print $2 }'; }

echo
echo "seconds, min / median / max of $rounds rounds; load average $(sort -n "$dir/load" | sed -n '1p') to $(sort -n "$dir/load" | tail -n 1)"
for s in $sets; do
    echo "set $s:"
    k=0
    for b in "$@"; do
        k=$((k + 1))
        echo "  build $k ($b):"
        # shellcheck disable=SC2046 # each figure is three words
        printf "    %-9s %s / %s / %s\n" wall $(stats $s $k 4) tools $(stats $s $k 5) "own work" $(stats $s $k 6) \
            outside $(stats $s $k 7) cpu $(stats $s $k 8) "no tool %" $(share $s $k)
    done
    x=1
    while [ $x -lt $# ]; do
        y=$((x + 1))
        while [ $y -le $# ]; do
            awk -v a="$(median $s $x)" -v b="$(median $s $y)" -v x=$x -v y=$y \
                'BEGIN { printf "  wall median, build %d / build %d: %.3f", y, x, b / a }'
            echo "; round by round $(ratios $s $x $y | awk '{ printf "%s / %s / %s", $1, $2, $3 }')"
            y=$((y + 1))
        done
        x=$((x + 1))
    done
done

# The one table: each set's median wall per build, the last build's beside
# each other's, each build's median processor seconds, and the no-tool share.
echo
printf "%-6s" set
k=0
for b in "$@"; do k=$((k + 1)); printf " | %-13s" "wall $k"; done
k=1
while [ $k -lt $# ]; do printf " | %-13s" "$# / $k"; k=$((k + 1)); done
k=0
for b in "$@"; do k=$((k + 1)); printf " | %-13s" "cpu $k"; done
printf " | %s\n" "no tool % (median, max) per build"
for s in $sets; do
    printf "%-6s" $s
    k=0
    for b in "$@"; do k=$((k + 1)); printf " | %-13s" "$(median $s $k) s"; done
    k=1
    while [ $k -lt $# ]; do
        printf " | %-13s" "$(awk -v a="$(median $s $k)" -v b="$(median $s $#)" 'BEGIN { printf "%.3f", b / a }')"
        k=$((k + 1))
    done
    k=0
    for b in "$@"; do k=$((k + 1)); printf " | %-13s" "$(stats $s $k 8 | awk '{ print $2 }') s"; done
    k=0
    printf " |"
    for b in "$@"; do k=$((k + 1)); printf " %s" "$(share $s $k | awk '{ printf "%s, %s;", $2, $3 }')"; done
    echo
done
