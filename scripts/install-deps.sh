#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when they are missing; with
# --demo only those that `make demo` needs, so that a newcomer's first run installs little.
# As root it installs them with apt-get; otherwise it names them and fails.
set -euo pipefail

# What the programs, the simulated panel and the sample images are built with.
demo_packages=(
  cmake
  ninja-build
  g++
  make
  nlohmann-json3-dev
  libcli11-dev
)

packages=(
  "${demo_packages[@]}"
  libgtest-dev
  libgmock-dev
  # The tests of the library over the kernel's DP AUX devices serve the panel as a FUSE file.
  libfuse3-dev
  fuse3
  pkg-config
  # The machine's hold: sd-bus (logind's inhibitor lock, UPower's battery), and for its tests a
  # system bus of their own with dbusmock's logind and UPower (for Debian's /usr/bin/python3),
  # dbus-send to ask them, and systemd-analyze for the recovery unit.
  libsystemd-dev
  python3-dbusmock
  dbus-daemon
  dbus-bin
  systemd
  # The format check of `make test`.
  clang-format
  # The Windows build and its tests: the cross compiler (POSIX threads flavour), Wine to run what
  # it builds (with its own fonts, only recommended, for the dialogs' text), a virtual X display
  # for the programs' windows and ImageMagick for screenshots.
  g++-mingw-w64-x86-64-posix
  wine64
  fonts-wine
  xvfb
  xauth
  imagemagick
  # The package tests: Debian's own check of a package, and the tools that compute its
  # dependencies.
  lintian
  dpkg-dev
  # The man pages and the Windows guide are made from docs/ when the packages are built.
  pandoc
  # scripts/record-case.sh reads and writes the JSON of a test case.
  jq
  # The fuzz targets: clang and the package holding its libFuzzer and sanitizer runtimes.
  clang-14
  libclang-rt-14-dev
  # What makes the builds of `make test` cheaper (cmake/build_speed.cmake): a compiler cache for
  # a machine that keeps one between runs, and a faster linker for the native builds. The build
  # uses each only where it is installed, so the demo needs neither.
  ccache
  mold
)

if [ "${1:-}" = --demo ]; then
  packages=("${demo_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
