#!/bin/bash
# One long title's converter line (the program's: PAL, 6400 kbit/s, a 16:9
# 1080p H.264 clip boxed on a 4:3 picture) with D decoding and E encoding
# threads, alone and beside five 15 s titles of one thread each a class below
# (the mixed set of whole_burn_bench.sh), the thread counts taking turns.
# Prints each run's wall and, per count, the min / median / max.
# Usage: title_threads_bench.sh [D:E ...]   (0:0 = the converter's own choice;
#   default 0:0 3:3 4:4 4:2); ROUNDS (default 5), BESIDE=0 for alone only,
#   CLIPS=<folder> to keep the clips (made once), SOURCE=<file> to convert
#   that file as the long title instead of the 90 s 1080p clip (a 3840x2160
#   10-bit HEVC clip, say).
set -eu
pairs=("$@")
[ ${#pairs[@]} -gt 0 ] || pairs=(0:0 3:3 4:4 4:2)
for p in "${pairs[@]}"; do
    [[ $p =~ ^[0-9]+:[0-9]+$ ]] || { echo "not D:E: $p" >&2; exit 2; }
done
rounds=${ROUNDS:-5}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaro_title_threads.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
clips=${CLIPS:-$dir/clips}
mkdir -p "$clips"
clip() {
    [ -s "$clips/$2" ] && return
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=$1" \
        -f lavfi -i "sine=frequency=440:duration=$1" -c:v libx264 -pix_fmt yuv420p -c:a aac \
        -shortest "$clips/.$2"
    mv "$clips/.$2" "$clips/$2"
}
clip 90 "hd 90 a.mp4"
for s in a b c d e; do clip 15 "hd 15 $s.mp4"; done

opt=(-target pal-dvd -b 6400k -aspect 4:3 -vf scale=720:432:interl=-1,pad=720:576:0:72)
# run <D> <E> <beside 0|1>: prints the long title's wall in seconds.
run() {
    local pids=() s d=() e=()
    if [ "$3" = 1 ]; then
        for s in a b c d e; do
            nice -n 10 ffmpeg -nostdin -loglevel error -threads 1 -i "$clips/hd 15 $s.mp4" "${opt[@]}" \
                -threads:v 1 -y "$dir/s$s.mpg" &
            pids+=($!)
        done
    fi
    [ "$1" -gt 0 ] && d=(-threads "$1")
    [ "$2" -gt 0 ] && e=(-threads:v "$2")
    local t0 t1 rc=0
    t0=$(date +%s.%N)
    ffmpeg -nostdin -loglevel error "${d[@]}" -i "${SOURCE:-$clips/hd 90 a.mp4}" "${opt[@]}" "${e[@]}" -y "$dir/long.mpg" || rc=$?
    t1=$(date +%s.%N)
    for s in "${pids[@]}"; do wait "$s" || rc=$?; done
    [ $rc = 0 ] || { echo "a converter failed ($rc)" >&2; exit 1; }
    echo "$t1 - $t0" | bc
}
besides=(0 1)
[ "${BESIDE:-1}" = 0 ] && besides=(0)
declare -A walls
for r in $(seq "$rounds"); do
    for b in "${besides[@]}"; do
        for p in "${pairs[@]}"; do
            w=$(run "${p%:*}" "${p#*:}" "$b")
            printf 'round %d, threads %s, %s: %.2f s\n' "$r" "$p" "$([ "$b" = 1 ] && echo beside || echo alone)" "$w"
            walls[$p/$b]+="$w "
        done
    done
done
echo "seconds, min / median / max of $rounds rounds; load average $(cut -d' ' -f1 /proc/loadavg) at the end"
for b in "${besides[@]}"; do
    for p in "${pairs[@]}"; do
        printf '%-7s %-6s %s\n' "$p" "$([ "$b" = 1 ] && echo beside || echo alone)" \
            "$(echo "${walls[$p/$b]}" | tr ' ' '\n' | grep . | sort -n |
                awk '{v[NR]=$1} END {printf "%.2f / %.2f / %.2f", v[1], v[int((NR+1)/2)], v[NR]}')"
    done
done
