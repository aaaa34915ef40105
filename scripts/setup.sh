#!/usr/bin/env bash
# Installs what the build, the tool and the tests need (the Windows leg: MinGW-w64 and Wine),
# skipping what is already there.
set -euo pipefail

packages=(g++ clang libclang-rt-14-dev cmake make ccache tzdata libgtest-dev libgmock-dev libbenchmark-dev sshfs fuse3
  openssh-server openssh-client dpkg-dev file pkgconf man-db groff-base systemd desktop-file-utils
  g++-mingw-w64-x86-64 wine64 wine)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
