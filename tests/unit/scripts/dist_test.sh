#!/usr/bin/env bash
# `make dist` from the same tree in two folders of different names and
# depths gives the same two zips, byte for byte, with SHA256SUMS naming
# them. The download holds the exes, the user's guide as README.txt and
# the licence of every library linked into the exes; the exes carry no
# build path. The relink archive's link.sh, run on its own files in a
# folder of its own, links exes identical to the download's.
#   dist_test.sh SOURCE_ROOT
set -uo pipefail
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/check.sh"

# The tree's files as they are (tracked, and new ones git does not ignore),
# into a folder.
copy_tree() {
  mkdir -p "$1"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
    tar -xf - -C "$1"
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

dist_a=$work/a/dist
dist_b=$work/another/deeper/b/dist
zip_a=$(ls "$dist_a"/Hushcabinet-*-win64.zip 2>/dev/null)
relink_a=$(ls "$dist_a"/Hushcabinet-*-relink.zip 2>/dev/null)
check "make dist gives the download" test -f "$zip_a"
check "and the relink archive" test -f "$relink_a"
check "named for the version" bash -c "[[ '$(basename "$zip_a")' =~ ^Hushcabinet-[0-9]+\.[0-9]+-win64\.zip$ ]]"
check "the relink archive named for the same version" \
  test "$(basename "$relink_a")" = "$(basename "$zip_a" -win64.zip)-relink.zip"
for zip in "$zip_a" "$relink_a"; do
  name=$(basename "$zip")
  check "the same $name from both folders, byte for byte" cmp "$zip" "$dist_b/$name"
done
check "the same SHA256SUMS" cmp "$dist_a/SHA256SUMS" "$dist_b/SHA256SUMS"
check "SHA256SUMS holds both zips' sums" \
  bash -c "cd '$dist_a' && sha256sum -c --quiet SHA256SUMS && test \$(wc -l <SHA256SUMS) = 2"

licences="licenses/GPL-3.txt licenses/LGPL-2.1.txt licenses/README.txt licenses/gcc.txt \
licenses/libgcrypt.txt licenses/libgpg-error.txt licenses/mingw-w64.txt"
listing=$(unzip -Z1 "$zip_a" 2>/dev/null | tr '\n' ' ')
check "the download holds the exes, the guide and the licences ($listing)" \
  test "$listing" = "Hushcabinet.exe safetool.exe README.txt LICENSE.txt $licences "
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$zip_a")
u=$work/unpacked
check "the program is the Windows GUI exe" bash -c "file '$u/Hushcabinet.exe' | grep -q 'PE32+ executable (GUI) x86-64'"
check "safetool is a Windows console exe" bash -c "file '$u/safetool.exe' | grep -q 'PE32+ executable (console) x86-64'"
for exe in Hushcabinet.exe safetool.exe; do
  check "$exe names no build folder" bash -c "! grep -qa -e '$work' -e '$root' '$u/$exe'"
  check "$exe needs no DLL beside it" \
    bash -c "! x86_64-w64-mingw32-objdump -p '$u/$exe' | grep -i 'DLL Name' | grep -qiv -E ' (kernel32|user32|gdi32|advapi32|comctl32|comdlg32|shell32|ole32|oleaut32|ws2_32|bcrypt|wtsapi32|winmm|winspool[.a-z]*|msvcrt|api-ms-win-[a-z0-9-]*)\.(dll|drv)\$'"
done

# README.txt is the user's guide: it tells how to start the program, where
# the safes are, the strong key, sharing, import and export, backups and
# where to report problems, and nothing of building or testing it.
readme=$u/README.txt
check "README.txt is the user's guide" cmp <(tr -d '\r' <"$readme") "$root/docs/user-guide.txt"
for told in "Hushcabinet.exe" ".SAFE" "Software\\Nimbrook" "I am a new user" "Ctrl+Alt+A" \
            "Strong Key" "sync client" ".lck" "Import..." "Export..." ".1.bak" "safetool dump" \
            "www.nimbrook.example" "LICENSE.txt"; do
  check "the guide tells of $told" grep -qF -- "$told" "$readme"
done
for untold in "make run" "make dist" "make test" "cmake" "ctest" "apt-get" "Debian" "Wine" "Xvfb" "mingw" "git " "docs/" ".png"; do
  check "the guide says nothing of $untold" bash -c "! grep -qiF -- '$untold' '$readme'"
done
check "the guide is under two pages (at most 110 lines of at most 79 characters)" \
  bash -c "test \$(wc -l <'$readme') -le 110 && ! tr -d '\r' <'$readme' | grep -q '.\{80\}'"

# The licences: the program's own, and each library's inside the exes.
check "the program's licence is the MIT licence" grep -q "MIT License" "$u/LICENSE.txt"
check "the LGPL 2.1 in full" grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$u/licenses/LGPL-2.1.txt"
check "the LGPL ends with its terms, whole" grep -q "END OF TERMS AND CONDITIONS" "$u/licenses/LGPL-2.1.txt"
check "the GPL 3 in full" grep -q "END OF TERMS AND CONDITIONS" "$u/licenses/GPL-3.txt"
check "the GCC Runtime Library Exception" grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$u/licenses/gcc.txt"
check "libgcrypt's notices" grep -q "libgcrypt copyright was owned" "$u/licenses/libgcrypt.txt"
check "libgpg-error's notices" grep -q "Upstream-Name: libgpg-error" "$u/licenses/libgpg-error.txt"
check "the mingw-w64 runtime's, winpthreads among them" grep -q "winpthreads" "$u/licenses/mingw-w64.txt"
check "the list of libraries names each and the relink archive" \
  bash -c "for n in libgcrypt libgpg-error mingw-w64 winpthreads libstdc++ libgcc relink.zip; do grep -qF \"\$n\" '$u/licenses/README.txt' || exit 1; done"
check "the text files end their lines with CR LF" \
  bash -c "cd '$u' && for f in README.txt LICENSE.txt licenses/*.txt; do head -n 1 \"\$f\" | grep -q \$'\r\$' || exit 1; done"

# The relink archive: unpacked elsewhere, its link.sh links the same exes
# from its own files and the system's libgcrypt and libgpg-error.
mkdir -p "$work/relink"
(cd "$work/relink" && unzip -q "$relink_a")
r=$work/relink
check "the relink archive holds the note, link.sh, objects and libraries" \
  bash -c "test -f '$r/RELINK.txt' && test -f '$r/link.sh' && ls '$r'/obj/Hushcabinet/*.obj '$r'/obj/safetool/*.obj '$r'/lib/libhc_safe.a >/dev/null"
check "and the licences" cmp <(cd "$u" && cat LICENSE.txt licenses/*) <(cd "$r" && cat LICENSE.txt licenses/*)
check "the note names the versions linked" \
  grep -qF "libgcrypt     $(dpkg-query -W -f='${Version}' libgcrypt-mingw-w64-dev)" "$r/RELINK.txt"
check "the relink archive names no build folder" bash -c "! grep -rqa -e '$work' -e '$root' '$r'"
check "link.sh links from the archive's files alone" \
  bash -c "LIBGCRYPT=/usr/x86_64-w64-mingw32/lib/libgcrypt.a sh '$r/link.sh' '$work/relinked' >'$work/relink.out' 2>&1 || { cat '$work/relink.out'; exit 1; }"
for exe in Hushcabinet.exe safetool.exe; do
  check "the relinked $exe is the download's, byte for byte" cmp "$work/relinked/$exe" "$u/$exe"
done
finish_checks
