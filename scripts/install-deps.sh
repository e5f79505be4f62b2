#!/usr/bin/env bash
# Installs, with apt-get, only the Debian packages that are missing. Idempotent.
#   scripts/install-deps.sh          what the program needs to build and run (./run.sh)
#   scripts/install-deps.sh --tests  that and the tools the tests use (./test.sh)
set -euo pipefail

# The program: its build, the libraries it links or opens, its faces and the
# outside tools it runs.
PROGRAM_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  # libraries the platform layer wraps
  libx11-dev libxext-dev libxrandr-dev libxkbcommon-dev libfreetype-dev libfontconfig-dev libpixman-1-dev libcairo2-dev libpng-dev libjpeg-dev
  zlib1g-dev liblcms2-dev libcurl4-gnutls-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libburn-dev libmediainfo-dev libraw-dev libopenjp2-7-dev libgif-dev libharfbuzz-dev libfribidi-dev
  libicu-dev
  fonts-liberation fonts-dejavu-core fonts-droid-fallback fonts-symbola
  # DejaVu Sans Condensed (Tahoma's face), which fonts-dejavu-core does not hold
  fonts-dejavu-extra
  # faces of the fallback chain for scripts and emoji the faces above lack
  fonts-lohit-deva fonts-tlwg-loma-ttf fonts-noto-color-emoji
  # outside tools the program runs
  ffmpeg mjpegtools dvdauthor
)

# The tests: their build (test and benchmark libraries, the fuzzing compiler,
# the compiler cache) and the tools they run or compare against. A test whose
# tool is missing fails naming its package (tests/require_tool.h).
TEST_PACKAGES=(
  ccache googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang lld
  # llvm-symbolizer, through which the sanitizers' reports name file and line
  llvm
  # the stacks a test near its time limit prints of its threads (tests/hang_report.cpp)
  gdb
  # a Debian root of the next release's converter, for the tests run against it too
  # (scripts/converter_root.sh)
  mmdebstrap
  # the readers that check the program's output
  lsdvd genisoimage udftools lhasa giflib-tools
  # a DVD player's navigation library, which reads a title's length as players do
  libdvdnav-dev
  # the shaping and bidi tools the text tests compare against
  libharfbuzz-bin libfribidi-bin
  # screens and a window manager for gui tests, and the tools the tests make files with or compare against
  xvfb xauth xdotool libxtst-dev xclip x11-utils x11-xserver-utils x11-xkb-utils openbox imagemagick libjpeg-turbo-progs libtiff-tools netpbm libopenjp2-tools
  libraw-bin dcraw libwmf-bin python3-tifffile python3-numpy ghostscript poppler-utils
  # input method servers (uim's; IBus's X bridge on a session bus of its own)
  # and a user's locale for the keyboard tests
  uim-xim ibus dbus-daemon locales-all
  # image text export and URL-loading tests
  fp-compiler python3 pstoedit
)

PACKAGES=("${PROGRAM_PACKAGES[@]}")
case "${1:-}" in
  "") ;;
  --tests) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

updated=""
install_missing() {  # <packages...>: installs those of them not installed yet
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
      echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1
    fi
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ -z "$updated" ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
install_missing "${PACKAGES[@]}"

# The sanitizers' and the fuzzer's runtimes and OpenMP (the raw camera library
# asks for -fopenmp) come in packages named after the compiler's version: those
# of the clang the tests build with.
if [ "${1:-}" = --tests ]; then
  clang_major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  if [ -z "$clang_major" ]; then
    echo "install-deps: clang was installed but does not say its version (clang --version)" >&2
    exit 1
  fi
  install_missing "libclang-rt-$clang_major-dev" "libomp-$clang_major-dev"
fi
