#!/bin/sh
# One menu page's video as the menu batch makes it (50 frames of the page from
# jpeg2yuv piped into the MPEG-2 video encoder), PAL and NTSC, by mpeg2enc
# alone, by mpeg2enc with its own threads (-M, one per core) and by the video
# encoder's launcher of the program folder. The three take turns, $ROUNDS
# times each (default 5); prints each one's median wall time and processor
# time (both programs of the pipe) in ms.
# Usage: compare_video_encoder.sh <build folder>
set -eu
build=${1:?usage: $0 <build folder>}
app=$build/app
[ -x "$app/vidpack.dll" ] || { echo "no $app/vidpack.dll: build the launchers" >&2; exit 1; }
for tool in jpeg2yuv mpeg2enc ffmpeg convert; do
    command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaro_video_encoder.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
rounds=${ROUNDS:-5}
cores=$(nproc)
t=$app/template1

# A menu page as the menu step composes it: two thumbnails in their frames and
# the three navigation buttons on the norm's background, at the template's places.
val() {
    tr -d '\r' < "$t/dat.dat" |
        awk -F= -v s="[$1]" -v k="$2" '$0 == s { in_s = 1; next } /^\[/ { in_s = 0 } in_s && $1 == k { print $2 + 0 }'
}
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=150x114 -frames:v 1 "$dir/t0.jpg"
ffmpeg -nostdin -loglevel error -y -f lavfi -i smptebars=size=150x114 -frames:v 1 "$dir/t1.jpg"
for norm in pal ntsc; do
    dx=$(val Diff x); dy=$(val Diff y)
    convert "$t/bg_$norm.jpg" \
        "$dir/t0.jpg" -geometry +$(val Button1 x)+$(val Button1 y) -composite \
        "$t/frame.png" -geometry +$(( $(val Button1 x) - dx ))+$(( $(val Button1 y) - dy )) -composite \
        "$dir/t1.jpg" -geometry +$(val Button2 x)+$(val Button2 y) -composite \
        "$t/frame.png" -geometry +$(( $(val Button2 x) - dx ))+$(( $(val Button2 y) - dy )) -composite \
        "$t/first.png" -geometry +$(val First x)+$(val First y) -composite \
        "$t/pre.png" -geometry +$(val Pre x)+$(val Pre y) -composite \
        "$t/next.png" -geometry +$(val Next x)+$(val Next y) -composite \
        -quality 90 "$dir/menu_$norm.jpg"
done

# run <name> <norm p|n> <encoder command...>
run() {
    name=$1 norm=$2
    shift 2
    if [ "$norm" = p ]; then rate=25 page=$dir/menu_pal.jpg; else rate=29.97 page=$dir/menu_ntsc.jpg; fi
    start=$(date +%s%N)
    /usr/bin/time -f "%U %S" -o "$dir/cpu" sh -c 'page=$1 rate=$2; shift 2; jpeg2yuv -v 0 -n 50 -I p -f "$rate" -j "$page" 2>/dev/null | "$@" 2>/dev/null' \
        sh "$page" "$rate" "$@"
    end=$(date +%s%N)
    echo "$name $norm $(( (end - start) / 1000000 )) $(awk '{ printf "%d", ($1 + $2) * 1000 }' "$dir/cpu")" >> "$dir/times.txt"
}

r=0
while [ $r -lt "$rounds" ]; do
    for norm in p n; do
        run mpeg2enc $norm mpeg2enc -v 0 -n $norm -f 8 -a 2 -o "$dir/a.m2v"
        run "mpeg2enc-M$cores" $norm mpeg2enc -v 0 -n $norm -f 8 -a 2 -M "$cores" -o "$dir/b.m2v"
        run vidpack.dll $norm "$app/vidpack.dll" -n $norm -f 8 -a 2 -o "$dir/c.m2v"
    done
    r=$((r + 1))
done

echo "$rounds rounds, medians in ms, 50 frames of a menu page"
printf "%-16s %-5s %8s %8s\n" encoder norm wall cpu
for name in mpeg2enc "mpeg2enc-M$cores" vidpack.dll; do
    for norm in p n; do
        w=$(awk -v n="$name" -v m=$norm '$1 == n && $2 == m { print $3 }' "$dir/times.txt" | sort -n |
            awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }')
        c=$(awk -v n="$name" -v m=$norm '$1 == n && $2 == m { print $4 }' "$dir/times.txt" | sort -n |
            awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }')
        printf "%-16s %-5s %8s %8s\n" "$name" "$([ $norm = p ] && echo PAL || echo NTSC)" "$w" "$c"
    done
done
