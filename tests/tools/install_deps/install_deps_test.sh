#!/bin/sh
# The package installer on a machine where nothing is installed: dpkg-query
# finds no package and apt-get only records what it is asked to install.
# ./run.sh's call installs what the program needs and none of the test tools;
# ./test.sh's call installs both, and the compiler runtimes of the clang it finds.
set -eu
src=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/install_deps_test.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
printf '#!/bin/sh\nexit 1\n' > "$dir/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' > "$dir/bin/id"
printf '#!/bin/sh\nif [ "$1" = install ]; then shift; for p in "$@"; do case "$p" in -*) ;; *) echo "$p";; esac; done >> "%s"; fi\n' \
  "$dir/installed" > "$dir/bin/apt-get"
# The clang found once installed: another release's than this machine's.
printf '#!/bin/sh\necho "Debian clang version 19.1.7 (3)"\n' > "$dir/bin/clang"
chmod +x "$dir/bin/dpkg-query" "$dir/bin/id" "$dir/bin/apt-get" "$dir/bin/clang"

fail=0
# The call each script makes, run as it makes it.
run_call=$(grep -E '^scripts/install-deps\.sh' "$src/run.sh")
test_call=$(grep -E '^scripts/install-deps\.sh' "$src/test.sh")
installs() {
  : > "$dir/installed"
  (cd "$src" && PATH="$dir/bin:$PATH" sh -c "$1" > /dev/null)
  sort "$dir/installed"
}
program=$(installs "$run_call")
everything=$(installs "$test_call")

# Needed to build and run the program.
for p in build-essential cmake ninja-build pkg-config libx11-dev libburn-dev ffmpeg mjpegtools dvdauthor fonts-dejavu-core; do
  echo "$program" | grep -qx "$p" || { echo "./run.sh does not install $p"; fail=1; }
  echo "$everything" | grep -qx "$p" || { echo "./test.sh does not install $p"; fail=1; }
done
# Only the tests use these.
for p in googletest libgtest-dev libbenchmark-dev clang ccache xvfb xdotool openbox imagemagick netpbm ghostscript \
         fp-compiler lsdvd genisoimage poppler-utils pstoedit mmdebstrap libclang-rt-19-dev libomp-19-dev; do
  if echo "$program" | grep -qx "$p"; then echo "./run.sh installs the test tool $p"; fail=1; fi
  echo "$everything" | grep -qx "$p" || { echo "./test.sh does not install $p"; fail=1; }
done
# No runtime of another clang than the one found.
if echo "$everything" | grep -E '^lib(clang-rt|omp)-[0-9]+-dev$' | grep -qv -- '-19-dev$'; then
  echo "./test.sh installs another clang's runtime: $(echo "$everything" | grep -E '^lib(clang-rt|omp)-')"; fail=1
fi
exit $fail
