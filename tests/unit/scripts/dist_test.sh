#!/usr/bin/env bash
# `make dist` from the same tree in two folders of different names and
# depths gives the same zip, byte for byte, holding the four files, with
# SHA256SUMS naming it; the exes in it carry no build path.
#   dist_test.sh SOURCE_ROOT
set -uo pipefail
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {   # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# The tracked files as they are in the tree, into a folder.
copy_tree() {
  mkdir -p "$1"
  (cd "$root" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$1"
}
copy_tree "$work/a"
copy_tree "$work/another/deeper/b"
for tree in "$work/a" "$work/another/deeper/b"; do
  if ! (cd "$tree" && make -s dist >"$tree.out" 2>&1); then
    echo "make dist failed in $tree:"
    cat "$tree.out"
    exit 1
  fi
done

zip_a=$(ls "$work"/a/dist/Hushcabinet-*-win64.zip 2>/dev/null)
zip_b=$(ls "$work"/another/deeper/b/dist/Hushcabinet-*-win64.zip 2>/dev/null)
check "make dist gives the zip" test -f "$zip_a"
check "named for the version" bash -c "[[ '$(basename "$zip_a")' =~ ^Hushcabinet-[0-9]+\.[0-9]+-win64\.zip$ ]]"
check "the same zip from both folders, byte for byte" cmp "$zip_a" "$zip_b"
check "the same SHA256SUMS" cmp "$work/a/dist/SHA256SUMS" "$work/another/deeper/b/dist/SHA256SUMS"
check "SHA256SUMS holds the zip's sum" bash -c "cd '$work/a/dist' && sha256sum -c --quiet SHA256SUMS"
listing=$(unzip -Z1 "$zip_a" 2>/dev/null | tr '\n' ' ')
check "the zip holds the four files ($listing)" \
  test "$listing" = "Hushcabinet.exe safetool.exe README.txt LICENSE.txt "
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip_a")
check "the program is the Windows GUI exe" bash -c "file '$work/unpacked/Hushcabinet.exe' | grep -q 'PE32+ executable (GUI) x86-64'"
check "the licence is the MIT licence" grep -q "MIT License" "$work/unpacked/LICENSE.txt"
check "the text files end their lines with CR LF" bash -c "head -n 1 '$work/unpacked/README.txt' | grep -q $'\r\$'"
for exe in Hushcabinet.exe safetool.exe; do
  check "$exe names no build folder" bash -c "! grep -qa -e '$work' -e '$root' '$work/unpacked/$exe'"
done
echo "$failures failed"
[ "$failures" -eq 0 ]
