#!/usr/bin/env bash
# `make dist`: the download for Windows users, dist/Hushcabinet-VERSION-win64.zip
# (Hushcabinet.exe, safetool.exe, README.txt, LICENSE.txt) and dist/SHA256SUMS.
# The same commit gives the same zip byte for byte in any folder: the exes
# carry no time stamp, no symbols and no build path, and the zip's entries
# have one fixed date, fixed modes and a fixed order.
#   HC_DIST_BUILD   the build folder instead of build/dist
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(sed -n 's/.*VersionText() const override { return "\([^"]*\)"; }.*/\1/p' app/application.h)
[ -n "$version" ] || { echo "dist: no version found in app/application.h" >&2; exit 1; }
build=${HC_DIST_BUILD:-build/dist}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

scripts/deps.sh
# The folder of the tree becomes "." in whatever the compiler writes down.
map="-ffile-prefix-map=$root=."
if ! { cmake --preset win -B "$build" -DHC_TESTS=OFF \
         -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" \
         -DCMAKE_EXE_LINKER_FLAGS="-static -static-libgcc -static-libstdc++ -s -Wl,--no-insert-timestamp" &&
       cmake --build "$build" -j "$(nproc)" --target Hushcabinet safetool; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "dist: the build failed" >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$stage"' EXIT
cp "$build/Hushcabinet.exe" "$build/safetool.exe" "$stage/"
# Text for Windows: CR LF line ends.
sed 's/$/\r/' README.md >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
chmod 644 "$stage"/*
touch -d '2000-01-01 00:00:00 UTC' "$stage"/*

mkdir -p dist
zipname=Hushcabinet-$version-win64.zip
rm -f "dist/$zipname"
# -X: no owner or extra time fields; -D: no folder entries. The zip's dates
# are local time, so the zone is fixed too.
(cd "$stage" && TZ=UTC zip -q -X -D "$root/dist/$zipname" \
   Hushcabinet.exe safetool.exe README.txt LICENSE.txt)
(cd dist && sha256sum "$zipname" >SHA256SUMS)
echo "dist/$zipname"
cat dist/SHA256SUMS
