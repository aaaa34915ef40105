#!/usr/bin/env bash
# Installs the Debian packages a task needs, skipping what is already there:
#   scripts/setup.sh [tool] [package] [tests] [windows]
#   tool     building and running brelvant (scripts/run.sh)
#   package  making the Debian packages (scripts/package.sh): tool plus dpkg's build helpers
#   tests    the release and sanitizer test trees, fuzzing, benchmarks and the package test
#   windows  the Windows leg: the MinGW-w64 cross compiler and Wine
# Without a set it installs everything the tests need (tool, package, tests and windows), as CI
# does.
set -euo pipefail

declare -A sets=(
  [tool]="g++ cmake make"
  [package]="g++ cmake make dpkg-dev file"
  [tests]="g++ clang libclang-rt-14-dev cmake make ccache tzdata libgtest-dev libgmock-dev
           libbenchmark-dev sshfs fuse3 openssh-server openssh-client dpkg-dev file pkgconf lintian
           man-db groff-base systemd desktop-file-utils"
  [windows]="g++-mingw-w64-x86-64 wine64 wine"
)

wanted=("$@")
((${#wanted[@]})) || wanted=(tool package tests windows)
packages=()
for set in "${wanted[@]}"; do
  if [ -z "${sets[$set]+known}" ]; then
    echo "usage: scripts/setup.sh [tool] [package] [tests] [windows]" >&2
    exit 2
  fi
  # shellcheck disable=SC2206 # the set is a list of words
  packages+=(${sets[$set]})
done

missing=()
declare -A checked=()
for package in "${packages[@]}"; do
  [ -z "${checked[$package]+yes}" ] || continue
  checked[$package]=yes
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
