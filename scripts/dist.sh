#!/usr/bin/env bash
# `make dist`: the download for Windows users and what its licences ask for.
#   dist/Hushcabinet-VERSION-win64.zip   Hushcabinet.exe, safetool.exe,
#       README.txt (docs/user-guide.txt), LICENSE.txt and licenses/
#   dist/Hushcabinet-VERSION-relink.zip  the exes' own object files and
#       link.sh, which links them against another libgcrypt or libgpg-error
#       (both are linked statically, and the LGPL lets a user replace them)
#   dist/SHA256SUMS
# The exes in the download are the ones link.sh links from the relink
# archive's own files, so the two archives always agree. The same commit
# gives the same zips byte for byte in any folder: the objects and exes
# carry no time stamp, no symbols and no build path, and the zips' entries
# have one fixed date, fixed modes and a fixed order.
#   HC_DIST_BUILD   the build folder instead of build/dist
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(sed -n 's/.*VersionText() const override { return "\([^"]*\)"; }.*/\1/p' app/application.h)
[ -n "$version" ] || { echo "dist: no version found in app/application.h" >&2; exit 1; }
build=${HC_DIST_BUILD:-build/dist}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/build.log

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
build=$(cd "$build" && pwd)

# Text for Windows: CR LF line ends.
crlf() { sed 's/$/\r/' "$1" >"$2"; }
licences() {   # licences FOLDER: LICENSE.txt and licenses/ into it
  crlf LICENSE "$1/LICENSE.txt"
  mkdir -p "$1/licenses"
  for text in licenses/*.txt; do crlf "$text" "$1/$text"; done
}
package_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo unknown; }

# The relink archive. For each exe: its own objects (and the resources) in
# obj/EXE/, the program's static libraries in lib/, and a line of link.sh
# taken from what CMake links, with libgcrypt and libgpg-error left to the
# user.
relink=$work/relink
mkdir -p "$relink/obj" "$relink/lib"
link_lines=()
add_exe() {   # add_exe NAME TARGET_SUBFOLDER
  local name=$1 dir=$build/$2 files="" token base
  local cmakedir=$dir/CMakeFiles/$name.dir
  [ -f "$cmakedir/objects1" ] && [ -f "$cmakedir/linkLibs.rsp" ] || {
    echo "dist: $cmakedir has no objects1 or linkLibs.rsp (the link files of CMake's Makefile generator)" >&2
    exit 1
  }
  mkdir -p "$relink/obj/$name"
  for token in $(cat "$cmakedir/objects1"); do
    base=$(basename "$token")
    cp "$dir/$token" "$relink/obj/$name/$base"
    files+=" obj/$name/$base"
  done
  for token in $(tr -d '"' <"$cmakedir/linkLibs.rsp"); do
    case $token in
      */libgcrypt.a) files+=' "$LIBGCRYPT"' ;;
      */libgpg-error.a) files+=' "$LIBGPG_ERROR"' ;;
      *.a)
        base=$(basename "$token")
        cp "$dir/$token" "$relink/lib/$base"
        files+=" lib/$base" ;;
      -l*) files+=" $token" ;;
      *) echo "dist: $name links $token, which the relink archive cannot name" >&2; exit 1 ;;
    esac
  done
  local gui=""
  grep -q -- ' -mwindows ' "$cmakedir/link.txt" && gui=" -mwindows"
  link_lines+=("\"\$CXX\" \$FLAGS$gui$files -o \"\$OUT/$name.exe\"")
}
add_exe Hushcabinet app
add_exe safetool tools/safetool

{
  cat <<'HEADER'
#!/bin/sh
# Links Hushcabinet.exe and safetool.exe from the objects in this folder.
#   sh link.sh [OUTPUT_FOLDER]        (the default: this folder)
#   CXX           the mingw-w64 C++ compiler for 64-bit Windows
#                 (x86_64-w64-mingw32-g++-posix; in MSYS2: g++)
#   LIBGCRYPT     the libgcrypt.a to link (/usr/x86_64-w64-mingw32/lib/libgcrypt.a)
#   LIBGPG_ERROR  the libgpg-error.a to link (beside it)
set -e
here=$(cd "$(dirname "$0")" && pwd)
OUT=$(mkdir -p "${1:-$here}" && cd "${1:-$here}" && pwd)
cd "$here"
CXX=${CXX:-x86_64-w64-mingw32-g++-posix}
LIBGCRYPT=${LIBGCRYPT:-/usr/x86_64-w64-mingw32/lib/libgcrypt.a}
LIBGPG_ERROR=${LIBGPG_ERROR:-$(dirname "$LIBGCRYPT")/libgpg-error.a}
FLAGS="-static -static-libgcc -static-libstdc++ -s -Wl,--no-insert-timestamp"
HEADER
  printf '%s\n' "${link_lines[@]}"
} >"$relink/link.sh"

cat >"$work/RELINK.txt" <<NOTE
RELINKING HUSHCABINET $version WITH ANOTHER LIBGCRYPT OR LIBGPG-ERROR

Hushcabinet.exe and safetool.exe of Hushcabinet-$version-win64.zip are
linked statically with these builds of Debian's mingw-w64 packages:

  libgcrypt     $(package_version libgcrypt-mingw-w64-dev)  (Debian source package libgcrypt20)
  libgpg-error  $(package_version libgpg-error-mingw-w64-dev)  (Debian source package libgpg-error)

Their sources: https://sources.debian.org and https://gnupg.org. Both are
under the GNU LGPL 2.1 or later (licenses/LGPL-2.1.txt), which lets you
link the program against a changed or newer build of them. This archive
holds what that takes:

  obj/Hushcabinet/   the program's own object files and its resources
  obj/safetool/      safetool's own object files
  lib/               the program's static libraries (its portable core)
  link.sh            the link commands

With a mingw-w64 toolchain for 64-bit Windows (on Debian the packages
g++-mingw-w64-x86-64-posix and binutils-mingw-w64-x86-64; on Windows
MSYS2's mingw-w64-x86_64-toolchain), build your libgcrypt.a and
libgpg-error.a for x86_64-w64-mingw32, then:

  LIBGCRYPT=/path/libgcrypt.a LIBGPG_ERROR=/path/libgpg-error.a sh link.sh OUT

writes OUT/Hushcabinet.exe and OUT/safetool.exe (in MSYS2, add CXX=g++).
With the libraries named above, the exes are byte for byte the ones in the
download. Your libraries must keep the interface of those versions.
NOTE

# One fixed date and mode for every entry; the list gives the order.
pack() {   # pack FOLDER ZIP FILES...
  local folder=$1 zipfile=$2
  shift 2
  find "$folder" -type f -exec chmod 644 {} + -exec touch -d '2000-01-01 00:00:00 UTC' {} +
  rm -f "$zipfile"
  # -X: no owner or extra time fields; -D: no folder entries. The zip's
  # dates are local time, so the zone is fixed too.
  (cd "$folder" && TZ=UTC zip -q -X -D "$zipfile" "$@")
}
in_order() { (cd "$1" && find "${@:2}" -type f | LC_ALL=C sort); }

crlf "$work/RELINK.txt" "$relink/RELINK.txt"
licences "$relink"
mkdir -p dist
relinkzip=Hushcabinet-$version-relink.zip
mapfile -t relink_files < <(in_order "$relink" RELINK.txt link.sh obj lib LICENSE.txt licenses)
pack "$relink" "$root/dist/$relinkzip" "${relink_files[@]}"

# The download, with the exes linked from the relink archive's files.
stage=$work/stage
mkdir -p "$stage"
if ! sh "$relink/link.sh" "$stage" >"$log" 2>&1; then
  cat "$log" >&2
  echo "dist: linking the exes from the relink archive's files failed" >&2
  exit 1
fi
crlf docs/user-guide.txt "$stage/README.txt"
licences "$stage"
zipname=Hushcabinet-$version-win64.zip
mapfile -t licence_files < <(in_order "$stage" licenses)
pack "$stage" "$root/dist/$zipname" Hushcabinet.exe safetool.exe README.txt LICENSE.txt "${licence_files[@]}"

(cd dist && sha256sum "$zipname" "$relinkzip" >SHA256SUMS)
echo "dist/$zipname"
echo "dist/$relinkzip"
cat dist/SHA256SUMS
