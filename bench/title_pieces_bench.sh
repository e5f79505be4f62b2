#!/bin/bash
# One clip converted as one title by the converter line with the converter's
# own threads, against the program's lines for a title in pieces (PAL, boxed
# 4:3): the picture's packets read for their times and key frames (ffprobe
# here, where the program reads them in-process: an upper bound of that), K
# pieces of T decoding and encoding threads side by side with the sound beside
# them, each on the title's clock (a microsecond before the file's start, the
# file's times kept and moved by that whole offset), seeking to the last key
# frame at or before its cut (on its presentation time, as in an indexed
# container such as an mp4), telling the checksums of its first and last
# frames and of the pictures decoded at their times (each behind the scaler
# that keeps the size its filters were built for, then timed far on: 7.x
# held the encoder's frames back while a branch waited for its next), and the
# sound its start;
# the one line copying every stream to nothing ahead of the title; then the
# join (pipeline/conversion.cpp,
# CutTitle, PieceBatchText and JoinBatchText), taking turns. Prints each wall
# and the load average. After each pieces round it names a piece whose frames
# are not those it was to make (the program would make that title again in
# one line).
# Usage: title_pieces_bench.sh <clip> [K (the processors)] [T (1)]; ROUNDS
# (default 2); ONLY=one or ONLY=pieces times that side alone.
set -u
src=$1; K=${2:-$(nproc)}; T=${3:-1}; rounds=${ROUNDS:-2}; only=${ONLY:-}
d=$(mktemp -d /tmp/pieces_ab.XXXXXX); trap 'rm -rf "$d"' EXIT
len=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$src")
frames=$(echo "$len * 25 / 1" | bc)
opt=(-target pal-dvd -b 6400k -aspect 4:3 -vf scale=720:432:interl=-1,pad=720:576:0:72)
one() { ffmpeg -nostdin -v error -i "$src" -ignore_unknown -map 0 -c copy -f null - "${opt[@]}" -y "$d/one.mpg"; }
pieces() {
  local pids=() i a b s k n
  # The file's start and the key frames' presentation times, in microseconds.
  start=$(ffprobe -v error -show_entries format=start_time -of csv=p=0 "$src")
  clock=(-copyts -itsoffset "$(awk -v s="$start" 'BEGIN { printf "-%.6f", s + 0.000001 }')")
  tb=$(ffprobe -v error -select_streams v:0 -show_entries stream=time_base -of csv=p=0 "$src")
  mapfile -t keys < <(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 "$src" |
    awk -F, -v s="$start" '$2 ~ /K/ { printf "%d\n", ($1 - s) * 1000000 + 0.5 }' | sort -n)
  for ((i=0;i<K;i++)); do
    a=$((frames*i/K)); b=$((frames*(i+1)/K)); n=$((b-a)); s=0
    # The last key frame whose time rounds to the cut's frame or before.
    for k in "${keys[@]}"; do [ $(( k * 2 )) -lt $(( (2*a + 1) * 40000 )) ] && s=$k; done
    ss=(); [ $i -gt 0 ] && [ $s -gt 0 ] && ss=(-ss $(printf '%d.%06d' $((s/1000000)) $((s%1000000))) -noaccurate_seek)
    # The frame slots start at the first frame decoded, the first piece's
    # from the zero, its first picture repeated back to it.
    fps=fps=25; [ $i -eq 0 ] && fps=fps=25:start_time=0
    tr="trim=start_pts=$a"; [ $i -lt $((K-1)) ] && tr="$tr:end_pts=$b"
    # The pictures decoded at the first and last frames' times (the frame
    # slots' own times on a 25 fps source: the program's plan gives a
    # picture's own), and the first decoded.
    at() { awk -v f="$1" -v tb="$tb" 'BEGIN { split(tb, t, "/"); printf "%d", f * 0.04 * t[2] / t[1] }'; }
    decoded="split[p][d];[d]trim=end_pts=$(($(at $((b-1))) + 1)),select='eq(n,0)+eq(pts,$(at $a))+eq(pts,$(at $((b-1))))',scale=iw:ih,showinfo@decoded,setpts=PTS+1e6/TB,nullsink;[p]"
    told="split[o][c];[c]select='eq(pts,0)+eq(pts,$((n-1)))',scale=iw:ih,showinfo@told,setpts=PTS+1e6/TB,nullsink;[o]null"
    ffmpeg -nostdin -v info -nostats -reinit_filter:v 0 -threads $T "${ss[@]}" "${clock[@]}" -i "$src" -an -target pal-dvd -b 6400k -aspect 4:3 \
      -threads:v $T -bf 0 -vf "$decoded$fps,$tr,setpts=PTS-$a,$told,scale=720:432:interl=-1,pad=720:576:0:72" \
      -f mpeg2video -y "$d/p$i.m2v" 2>"$d/p$i.log" & pids+=($!)
  done
  ffmpeg -nostdin -v info -nostats "${clock[@]}" -i "$src" -vn -target pal-dvd \
    -af "asplit[o][c];[c]aselect='eq(n,0)',aformat=sample_fmts=flt:channel_layouts=stereo,ashowinfo,asetpts=PTS+1e6/TB,anullsink;[o]aresample=async=1:min_hard_comp=0.033" \
    -output_ts_offset 1 -f nut -y "$d/s.nut" \
    2>"$d/s.log" & pids+=($!)
  for p in "${pids[@]}"; do wait $p; done
  local list="$d/p0.m2v"; for ((i=1;i<K;i++)); do list="$list|$d/p$i.m2v"; done
  ffmpeg -nostdin -v error -copyts -f mpegvideo -framerate 25 -i "concat:$list" -itsoffset -1 -i "$d/s.nut" -target pal-dvd \
    -c copy -bsf:v setts=pts=DTS -y "$d/joined.mpg"
}
for ((r=1;r<=rounds;r++)); do
  for w in one pieces; do
    [ -n "$only" ] && [ "$only" != $w ] && continue
    t0=$(date +%s.%N); $w; t1=$(date +%s.%N)
    printf 'round %d %-6s %.2f s  load %s\n' $r $w $(echo "$t1 - $t0" | bc) "$(cut -d' ' -f1-3 /proc/loadavg)"
    # Untimed: each piece's frames against those it was to make, as the program counts them.
    if [ $w = pieces ]; then
      for ((i=0;i<K;i++)); do
        n=$(ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of default=nw=1:nk=1 "$d/p$i.m2v")
        [ "$n" = $((frames*(i+1)/K - frames*i/K)) ] || echo "piece $i: $n frames of $((frames*(i+1)/K - frames*i/K))"
        grep -c "showinfo@told.*checksum:" "$d/p$i.log" | grep -qx 2 || echo "piece $i: its first and last frames not told"
      done
    fi
  done
done
