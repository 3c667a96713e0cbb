#!/usr/bin/env bash
# Builds the Debian packages tolvane_<version>_<arch>.deb and tolvane-devsim_<version>_<arch>.deb
# into dist/ from this tree; the version is the one in project() of CMakeLists.txt. Prints the
# paths of the two packages on standard output, and the build's progress on standard error.
#   TOLVANE_PACKAGE_BUILD_DIR   build folder (default build-deb/)
#   TOLVANE_PACKAGE_MAINTAINER  Maintainer field, "Name <address>"
# Needs the packages of tools/setup-debian.sh, and dpkg-dev and file (both in its --tests list).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_PACKAGE_BUILD_DIR:-$top/build-deb}
dist=$top/dist

for tool in dpkg-shlibdeps:dpkg-dev dpkg-buildflags:dpkg-dev file:file cpack:cmake; do
  command -v "${tool%%:*}" >/dev/null || {
    echo "package-debian.sh: ${tool%%:*} is missing; install the package ${tool#*:}" >&2
    exit 1
  }
done

# The dates inside the package (file times, changelog, metadata) are the last commit's, so the
# same commit gives the same package; outside a git checkout they are today's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

# Debian's hardening flags (stack protector, fortify, relro, bind-now), as a Debian build has
# them; given on the command line so that they also reach a build folder configured before.
cd "$top"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The build folder's path must not reach the binaries either (moc's output lives there).
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS) -ffile-prefix-map=$build=build"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$build=build"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF \
  "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  ${TOLVANE_PACKAGE_MAINTAINER:+"-DTOLVANE_PACKAGE_MAINTAINER=$TOLVANE_PACKAGE_MAINTAINER"} >&2
cmake --build "$build" -j"$(nproc)" >&2
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >&2)
mkdir -p "$dist"
for deb in "$build"/cpack/*.deb; do
  rm -f "$dist/$(basename "$deb")"
  mv "$deb" "$dist/"
  echo "$dist/$(basename "$deb")"
done
