#!/usr/bin/env bash
# Makes the two Debian packages the way Debian builds them: the compiler and linker flags of
# dpkg-buildflags (all hardening on), installation prefix /usr with the multiarch library
# directory, no tests and no benchmarks. Writes build-package/brelvant_<version>_<arch>.deb and
# build-package/libbrelvant-support-dev_<version>_<arch>.deb; install them with
#   apt install ./build-package/brelvant_*.deb ./build-package/libbrelvant-support-dev_*.deb
# The maintainer named in the packages is BRELVANT_MAINTAINER (a CMake variable; pass
# -DBRELVANT_MAINTAINER="Name <address>" as an argument to this script to set it).
# PACKAGE_BUILD_DIR names another build directory (the package test builds in its own).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh package >&2
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake has no place for CPPFLAGS (they carry _FORTIFY_SOURCE): they go with the C++ flags.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Build type None: the flags are dpkg-buildflags' alone (-O2 -g), as debhelper builds.
dir=${PACKAGE_BUILD_DIR:-build-package}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DSUPPORT_BUILD_TESTS=OFF -DSUPPORT_BUILD_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" >&2
cd "$dir"
cpack -G DEB >&2
ls "$PWD"/*.deb
