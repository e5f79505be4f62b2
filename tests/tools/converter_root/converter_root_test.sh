#!/usr/bin/env bash
# scripts/converter_root.sh with a stand-in mmdebstrap, in a cache folder whose
# name holds blanks, quotes and $(): the stand-in "root" holds this machine's
# loader and bash in the converter's place, so the wrappers it gets run bash
# through the loader as they run Debian 13's ffmpeg.
set -u
src=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/converter_root_test.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/stand-in" "$dir/work"
loaders=(/usr/lib/*-linux-gnu*/ld-linux*.so.[0-9])
[ -f "${loaders[0]}" ] || { echo "no loader found under /usr/lib/<arch>/"; exit 1; }
# The stand-in: records its arguments, and makes at its last argument a root as
# STANDIN asks: whole, a failure half-way, or an end without the converter.
cat > "$dir/stand-in/mmdebstrap" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >> '$dir/calls'
target=\${!#}
triplet=\$(basename "\$(dirname '${loaders[0]}')")
mkdir -p "\$target/usr/bin" "\$target/usr/lib/\$triplet/pulseaudio" "\$target/usr/lib/\$triplet/blas"
case "\${STANDIN:-whole}" in
  fail) echo half > "\$target/usr/bin/half"; exit 1 ;;
  empty) exit 0 ;;
esac
cp '${loaders[0]}' "\$target/usr/lib/\$triplet/"
cp "\$(command -v bash)" "\$target/usr/bin/ffmpeg"
cp "\$(command -v bash)" "\$target/usr/bin/ffprobe"
EOF
chmod +x "$dir/stand-in/mmdebstrap"

export XDG_CACHE_HOME="$dir/cache 'one' \"two\" \$(touch pwned) \`touch pwned\`"
cache="$XDG_CACHE_HOME/tessaro/ffmpeg-7.1"
fail=0
no() { echo "FAIL: $*"; fail=1; }
calls() { [ -f "$dir/calls" ] && wc -l < "$dir/calls" || echo 0; }
make_root() { (cd "$dir/work" && PATH="$dir/stand-in:$PATH" bash "$src/scripts/converter_root.sh" 2> "$dir/err"); }
# What the cache folder holds, each file's kind, size, mode, inode and time.
listing() { find "$cache" -printf '%P %y %s %m %i %T@ %l\n' | sort; }
left() { find "$cache" -mindepth 1 ! -name .lock; }

# A make that fails leaves nothing half-made, and says so.
for mode in fail empty; do
  out=$(STANDIN=$mode make_root)
  st=$?
  [ $st -ne 0 ] || no "a make whose mmdebstrap ended '$mode' gave status 0"
  [ -z "$out" ] || no "a failed make ($mode) printed '$out'"
  [ -s "$dir/err" ] || no "a failed make ($mode) said nothing"
  [ -z "$(left)" ] || no "a failed make ($mode) left: $(left)"
done

# A make from nothing, with what a killed make left under a temporary name.
mkdir -p "$cache/.root.1" && echo half > "$cache/.root.1/half"
before=$(calls)
out=$(make_root) || no "the make failed: $(cat "$dir/err")"
[ "$out" = "$cache/bin" ] || no "the make printed '$out', not the wrappers' folder"
[ "$(calls)" -eq $((before + 1)) ] || no "mmdebstrap ran $(($(calls) - before)) times for one make"
tail -n 1 "$dir/calls" | grep -q -- '^--variant=apt --include=ffmpeg trixie ' || no "mmdebstrap was asked: $(tail -n 1 "$dir/calls")"
[ ! -e "$cache/.root.1" ] || no "a killed make's half-made root was left"
[ "$(find "$cache" -maxdepth 1 -name '.*.*' | wc -l)" -eq 0 ] || no "temporary folders were left: $(find "$cache" -maxdepth 1 -name '.*.*')"

# Arguments and status pass through the wrappers untouched, and the process is
# known by the tool's name.
args=(-c 'printf "%s\0" "$0" "$@" > "$OUT"; cat /proc/$$/comm > "$OUT.comm"; readlink /proc/$$/exe > "$OUT.exe"; exit 7'
  "a b" "it's" '"q"' '$(touch pwned)' '`touch pwned`' '' $'two\nlines' '*')
for t in ffmpeg ffprobe; do
  printf '%s\0' "${args[@]:2}" > "$dir/expected"
  (cd "$dir/work" && OUT="$dir/got" "$out/$t" "${args[@]}")
  st=$?
  [ $st -eq 7 ] || no "$t's status came back as $st, not 7"
  cmp -s "$dir/expected" "$dir/got" || no "$t's arguments came through as: $(tr '\0' '|' < "$dir/got")"
  [ "$(cat "$dir/got.comm")" = "$t" ] || no "the process of $t is named '$(cat "$dir/got.comm")'"
  [ "$(basename "$(cat "$dir/got.exe")")" = "$t" ] || no "the program file of $t is $(cat "$dir/got.exe")"
done
[ ! -e "$dir/work/pwned" ] || no "a wrapper ran a command in its arguments or paths"

# A second run changes nothing.
before_listing=$(listing)
before=$(calls)
again=$(make_root) || no "the second run failed: $(cat "$dir/err")"
[ "$again" = "$out" ] || no "the second run printed '$again'"
[ "$(calls)" -eq "$before" ] || no "the second run ran mmdebstrap"
[ "$(listing)" = "$before_listing" ] || { no "the second run changed the cache:"; diff <(echo "$before_listing") <(listing); }
[ ! -e "$dir/work/pwned" ] || no "the script ran a command in the cache folder's name"
exit $fail
