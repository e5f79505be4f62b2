#!/bin/bash
# The checks of an ended piece's output, each on a large file: a picture's
# piece of 15 minutes of interlaced PAL at 8 Mbit/s (about 0.9 GB, an eighth
# of a 2 h film) and a sound's piece of 2 h of AC-3 at 448 kbit/s in NUT
# (about 0.4 GB), made once with ffmpeg under FILES (default a folder of its
# own, removed at the end). Each round runs the checks with the files in the
# page cache (read once before), then after the cache is dropped (echo 3 >
# /proc/sys/vm/drop_caches; said when that is not permitted). Prints each
# check's wall per round.
# Usage: piece_checks_bench.sh <build folder with piece_checks_bench>; ROUNDS (default 3)
set -euo pipefail
bench=$(cd "$1" && pwd)/bench/pipeline/piece_checks_bench
[ -x "$bench" ] || { echo "no $bench: build piece_checks_bench (-DTESSARO_BENCH=ON)" >&2; exit 2; }
rounds=${ROUNDS:-3}
if [ -n "${FILES:-}" ]; then
    d=$FILES; mkdir -p "$d"
else
    d=$(mktemp -d /tmp/piece_checks.XXXXXX); trap 'rm -rf "$d"' EXIT
fi
picture=$d/piece.m2v sound=$d/sound.nut
if [ ! -s "$picture" ]; then
    # One minute encoded, repeated: an elementary stream's pictures follow each other.
    ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -t 60 -vf format=yuv420p \
        -c:v mpeg2video -b:v 8000k -minrate 8000k -maxrate 8000k -bufsize 1835k -flags +ilme+ildct -top 1 \
        -f mpeg2video -y "$d/minute.m2v"
    for _ in $(seq 15); do cat "$d/minute.m2v"; done > "$picture"
    rm -f "$d/minute.m2v"
fi
if [ ! -s "$sound" ]; then
    ffmpeg -nostdin -v error -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 7200 -ac 2 -c:a ac3 -b:a 448k \
        -output_ts_offset 1 -f nut -y "$sound"
fi
ls -l "$picture" "$sound" | awk '{ printf "%s %.0f MB\n", $NF, $5 / 1e6 }'
for ((r = 1; r <= rounds; r++)); do
    cat "$picture" "$sound" > /dev/null
    echo "round $r, warm cache"
    "$bench" "$picture" "$sound"
    if sync && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; then
        echo "round $r, cold cache"
        "$bench" "$picture" "$sound"
    else
        echo "round $r: the page cache cannot be dropped here (not permitted); no cold round"
    fi
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
