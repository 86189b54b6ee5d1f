#!/usr/bin/env bash
# Drives safetool through its standard streams and exit codes.
#   safetool_test.sh RUNNER TOOL FIXTURES WORKDIR
# RUNNER is empty for a native tool, or "wine" for safetool.exe.
set -uo pipefail
export LC_ALL=C

runner=$1
tool=$2
fixtures=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME ARGS...: runs the tool with stdin from file NAME.in, leaving NAME.out,
# NAME.err and the exit code in $rc.
run() {
  local name=$1
  shift
  if [ -n "$runner" ]; then
    timeout 60 "$runner" "$tool" "$@" <"$name.in" >"$name.out" 2>"$name.err"
  else
    timeout 60 "$tool" "$@" <"$name.in" >"$name.out" 2>"$name.err"
  fi
  rc=$?
}

expect_rc() {
  local name=$1 want=$2
  [ "$rc" -eq "$want" ] || fail "$name: exit code $rc, expected $want ($(head -c 300 "$name.err"))"
}

password='Tr0ub4dor&3 secret'

# --help explains everything and succeeds; bad usage exits 2.
: >help.in
run help --help
expect_rc help 0
for word in dump create "standard input" "0  done" "2  usage" "3  the safe cannot be opened" \
            "4  malformed" "1  any other"; do
  grep -q -- "$word" help.out || fail "help does not mention '$word'"
done
printf '%s\n' "$password" >usage.in
for args in "" "dump" "create" "frobnicate x.SAFE" "dump a.SAFE b.SAFE" "create"; do
  # shellcheck disable=SC2086
  run usage $args
  expect_rc "usage '$args'" 2
done
[ -e x.SAFE ] || [ -e a.SAFE ] && fail "bad usage created a file"

# Random valid entries: fields of 0 to 260 bytes of any value but tab, CR,
# LF and NUL. create then dump gives back the input bit for bit.
blob=$(head -c 400000 /dev/urandom | tr -d '\000\t\r\n')
entries=entries.txt
: >"$entries"
offset=0
for i in $(seq 1 150); do
  line=""
  for f in 1 2 3; do
    case $(( (i + f) % 7 )) in
      0) len=0 ;;
      1) len=260 ;;
      *) len=$((RANDOM % 261)) ;;
    esac
    field=${blob:offset:len}
    offset=$((offset + len))
    [ "$f" -gt 1 ] && line+=$'\t'
    line+=$field
  done
  printf '%s\n' "$line" >>"$entries"
done
[ "$(wc -l <"$entries")" -eq 150 ] || fail "test input has $(wc -l <"$entries") lines"

{ printf '%s\n' "$password"; cat "$entries"; } >create_lf.in
run create_lf create lf.SAFE
expect_rc create_lf 0
{ printf '%s\r\n' "$password"; sed 's/$/\r/' "$entries"; } >create_crlf.in
run create_crlf create crlf.SAFE
expect_rc create_crlf 0
cmp -s lf.SAFE crlf.SAFE || fail "LF and CR LF input give different safes"
[ "$(tail -c 4 lf.SAFE | od -An -tu4 | tr -d ' ')" -eq "$(wc -c <lf.SAFE)" ] ||
  fail "the last four bytes are not the file size"

printf '%s\n' "$password" >dump.in
run dump dump lf.SAFE
expect_rc dump 0
cmp -s dump.out "$entries" || fail "dump does not give back the entries bit for bit"
[ -s dump.err ] && fail "dump wrote to standard error: $(head -c 200 dump.err)"

# A last line without its line end still counts.
{ printf '%s\n' "$password"; printf 'd\tu\tp'; } >noeol.in
run noeol create noeol.SAFE
expect_rc noeol 0
run dump dump noeol.SAFE
[ "$(cat dump.out)" = $'d\tu\tp' ] || fail "entry without a final line end was not kept"

# No entry lines: the 92-byte empty safe, which dumps as nothing.
printf '%s\n' "$password" >empty.in
run empty create empty.SAFE
expect_rc empty 0
[ "$(wc -c <empty.SAFE)" -eq 92 ] || fail "empty safe is $(wc -c <empty.SAFE) bytes"
run dump dump empty.SAFE
expect_rc dump-empty 0
[ -s dump.out ] && fail "the empty safe dumped something"

# The committed golden safe is re-created byte for byte and dumps its entries.
u40=$(printf 'u%.0s' $(seq 40))
p37=$(printf 'p%.0s' $(seq 37))
printf 'golden \247 master\nMail\talice@example.org\tS3cr3t!\nBank \351pargne\talice\tp\344ss w\366rd\n\t\t\nForum\t%s\t%s\n' \
  "$u40" "$p37" >golden.in
run golden create golden.SAFE
expect_rc golden 0
cmp -s golden.SAFE "$fixtures/golden.SAFE" || fail "golden safe not re-created byte for byte"
printf 'golden \247 master\n' >golden_dump.in
cp "$fixtures/golden.SAFE" committed.SAFE
run golden_dump dump committed.SAFE
expect_rc golden_dump 0
tail -n +2 golden.in | cmp -s - golden_dump.out || fail "golden safe dumps other entries"

# --strong: entries of any character under a strong key (small costs here,
# given on the command line): lines of UTF-8, of three fields or five (the
# web address and the notes, a line break in them \n, a tab \t, a
# backslash \\); dump gives five fields back as they were given, and
# lines of three get an empty web address and notes. The header names the
# costs and layout 2. A wrong password opens neither.
long260=$(printf '\xd0\xaf%.0s' $(seq 1 260))
strong_entries=strong_entries.txt
{
  printf '\xd0\x9f\xd0\xbe\xd1\x87\xd1\x82\xd0\xb0\tivan\t\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\n'
  printf 'Fun \xf0\x9f\x98\x80\tu\t\xf0\x9f\x94\x91\xf0\x9f\x90\x89\thttps://fun.example\tline one\\nline\\ttwo\\\\three\n'
  printf 'Recovery\tal\tpw\t\tcodes:\\n\\t1111\\n\\t2222\\n\n'
  printf 'Long\t%s\tp\t\t\n' "$long260"
  printf '\t\t\n'
} >"$strong_entries"
awk -F'\t' 'NF == 3 { print $0 "\t\t"; next } { print }' "$strong_entries" >strong_dump.want
{ printf '%s\n' "$password"; cat "$strong_entries"; } >strong.in
run strong create --strong=64,1,1 --test-costs strong.SAFE
expect_rc "create --strong=64,1,1" 0
[ "$(head -c 12 strong.SAFE | od -An -c | tr -d ' ')" = '377377377377HCSTRONG' ] ||
  fail "a strong safe does not begin with its header"
[ "$(od -An -tu4 -j 20 -N 12 strong.SAFE | tr -s ' ')" = ' 64 1 1' ] ||
  fail "the header does not hold the costs given"
[ "$(od -An -tu4 -j 12 -N 4 strong.SAFE | tr -d ' ')" = 2 ] || fail "a strong safe is not of layout 2"
printf '%s\n' "$password" >dump.in
run dump dump strong.SAFE
expect_rc "dump of a strong safe" 0
cmp -s dump.out strong_dump.want || fail "dump of a strong safe does not give back the entries: $(head -c 400 dump.out)"
# What a strong safe cannot take: exit 4, the line named, nothing written.
for bad in 'two\tfields' 'four\tfields\tin\tall' 'six\tf\tf\tf\tf\tf' $'not\tUTF-8\t\xe9' \
           'bad\tescape\tp\t\tx\\qy' "long\t${long260}x\tp"; do
  { printf '%s\n' "$password"; printf 'ok\tline\tp\n'; printf "$bad"; printf '\n'; } >strongbad.in
  run strongbad create --strong=64,1,1 --test-costs strongbad.SAFE
  expect_rc "create --strong of '$bad'" 4
  grep -q "^safetool: line 3 (entry 2)" strongbad.err || fail "'$bad' is not named by its line: $(cat strongbad.err)"
  [ -e strongbad.SAFE ] && fail "a refused line '$bad' wrote a strong safe"
done
printf 'not the password\n' >wrongpw.in
for f in strong.SAFE lf.SAFE; do
  run wrongpw dump "$f"
  expect_rc "dump $f with a wrong password" 3
done
printf '%s\n' "$password" >strongdefault.in
run strongdefault create --strong strongdefault.SAFE
expect_rc "create --strong" 0
[ "$(od -An -tu4 -j 20 -N 4 strongdefault.SAFE | tr -d ' ')" -ge 65536 ] ||
  fail "the program's own costs give less than 64 MiB"
for bad in "--strong=7,1,1" "--strong=64,0,1" "--strong=64,1" "--strong=64,1,1,1" "--strongest"; do
  run strongdefault create "$bad" bad_strong.SAFE
  expect_rc "create $bad" 2
done
# Costs below the program's own only with --test-costs; above the ceiling
# never.
for bad in "--strong=64,1,1" "--strong=65536,4,1" "--strong=262145,5,1" "--strong=65536,11,1" "--strong=65536,5,5"; do
  run strongdefault create "$bad" bad_strong.SAFE
  expect_rc "create $bad" 2
done
run strongdefault create --strong=262144,10,4 --test-costs bad_strong.SAFE
expect_rc "create at the ceiling with --test-costs" 0
rm -f bad_strong.SAFE
[ -e bad_strong.SAFE ] && fail "a refused --strong wrote a file"
run strongdefault dump --strong strong.SAFE
expect_rc "dump --strong" 2
# A header that asks for more than the ceiling (1 GiB, 32 passes, 16 lanes)
# is refused as a damaged safe.
for field in '20 \000\000\020\000' '24 \040\000\000\000' '28 \020\000\000\000'; do
  offset=${field%% *}
  cp strong.SAFE costly.SAFE
  printf "${field#* }" | dd of=costly.SAFE bs=1 seek="$offset" conv=notrunc status=none
  run dump dump costly.SAFE
  expect_rc "dump of a header asking for too much at offset $offset" 3
done

# Malformed entry lines: exit 4, the line named, nothing written (neither a
# new file nor over an existing one).
cp lf.SAFE existing.SAFE
long=$(printf 'x%.0s' $(seq 260))
longer=${long}x
check_refused() {
  local what=$1 lineno=$2 body=$3
  { printf '%s\n' "$password"; printf '%b' "$body"; } >bad.in
  run bad create new.SAFE
  expect_rc "refused $what" 4
  grep -q "line $lineno" bad.err || fail "refusal of $what does not name line $lineno: $(cat bad.err)"
  [ -e new.SAFE ] && fail "refused $what still wrote a file"
  run bad create existing.SAFE
  expect_rc "refused $what over a safe" 4
  cmp -s existing.SAFE lf.SAFE || fail "refused $what changed an existing safe"
  [ "$(wc -l <bad.err)" -eq 1 ] || fail "refusal of $what is not one line"
  rm -f new.SAFE
}
check_refused "two fields" 3 'a\tb\tc\nonly\ttwo\n'
check_refused "four fields" 2 'a\tb\tc\td\n'
check_refused "one field" 4 'a\tb\tc\na\tb\tc\nnofields\n'
check_refused "an empty line" 3 'a\tb\tc\n\n'
check_refused "a 261-byte field" 2 "a\t$longer\tc\n"
check_refused "a carriage return in a field" 2 'a\tb\rx\tc\n'
check_refused "a NUL in a field" 2 'a\tb\0x\tc\n'
# 260 bytes is the most a field may hold, as in the program's safes, and
# such an entry goes round whole.
{ printf '%s\n' "$password"; printf '%s\t%s\t%s\n' "$long" "$long" "$long"; } >max.in
run max create max.SAFE
expect_rc max 0
printf '%s\n' "$password" >dump.in
run dump dump max.SAFE
expect_rc "dump of 260-byte fields" 0
tail -n +2 max.in | cmp -s - dump.out || fail "260-byte fields do not dump whole"

# Safes that no dump can back up whole: exit 4 with the reason, and no
# entry printed. In linebreaks.SAFE entry 2 holds an LF and entry 3 a CR
# inside a field; in dropped.SAFE two entries have a field over 260 bytes.
printf 'pw\n' >fix.in
run fix dump "$fixtures/linebreaks.SAFE"
expect_rc "dump of entries with line breaks" 4
[ -s fix.out ] && fail "entries with line breaks: something was printed"
grep -q "entry 2 .*line break" fix.err || fail "the LF entry is not named: $(cat fix.err)"
grep -q "entry 3 .*line break" fix.err || fail "the CR entry is not named: $(cat fix.err)"
[ "$(wc -l <fix.err)" -eq 2 ] || fail "line breaks: not one message per entry: $(cat fix.err)"
run fix dump "$fixtures/dropped.SAFE"
expect_rc "dump of a safe that loads short" 4
[ -s fix.out ] && fail "a safe that loads short: something was printed"
grep -q "2 entries" fix.err || fail "the count of left-out entries is not given: $(cat fix.err)"
[ "$(wc -l <fix.err)" -eq 1 ] || fail "entries left out: not one message: $(cat fix.err)"

# A master password is a field too: 260 bytes open what they made, one byte
# more is refused as line 1 and writes nothing.
for pw in "$long" "$longer"; do
  { printf '%s\n' "$pw"; printf 'a\tb\tc\n'; } >longpw.in
  rm -f longpw.SAFE
  run longpw create longpw.SAFE
  if [ "${#pw}" -le 260 ]; then
    expect_rc "create under a ${#pw}-byte password" 0
    printf '%s\n' "$pw" >longpw.in
    run longpw dump longpw.SAFE
    expect_rc "dump under a ${#pw}-byte password" 0
    [ "$(cat longpw.out)" = $'a\tb\tc' ] || fail "a ${#pw}-byte password does not open its safe"
    printf '%s\n' "${pw%x}" >longpw.in
    run longpw dump longpw.SAFE
    expect_rc "dump under the password less its last byte" 3
  else
    expect_rc "create under a ${#pw}-byte password" 4
    grep -q "line 1" longpw.err || fail "too long a password is not named as line 1"
    [ -e longpw.SAFE ] && fail "too long a password still wrote a file"
  fi
done

# No input at all is no password: refused, naming the cause, and an
# existing safe stays as it was. An empty line is an empty password.
: >noinput.in
for command in create dump; do
  cp lf.SAFE existing.SAFE
  run noinput "$command" existing.SAFE
  expect_rc "$command with no input" 4
  grep -q "standard input is empty" noinput.err || fail "$command with no input: $(cat noinput.err)"
  [ "$(wc -l <noinput.err)" -eq 1 ] || fail "$command with no input: not one message"
  [ -s noinput.out ] && fail "$command with no input printed something"
  cmp -s existing.SAFE lf.SAFE || fail "$command with no input changed the safe"
done
rm -f none.SAFE
run noinput create none.SAFE
[ -e none.SAFE ] && fail "create with no input wrote a file"
printf '\n' >emptypw.in
run emptypw create emptypw.SAFE
expect_rc "create under an empty password" 0
run emptypw dump emptypw.SAFE
expect_rc "dump under an empty password" 0

# The safe cannot be opened: exit 3, one message, nothing on standard output.
check_unopenable() {
  local what=$1 file=$2 pw=$3
  printf '%s\n' "$pw" >open.in
  run open dump "$file"
  expect_rc "dump of $what" 3
  [ -s open.out ] && fail "dump of $what wrote entries"
  [ "$(wc -l <open.err)" -eq 1 ] || fail "dump of $what gives not one message: $(cat open.err)"
}
check_unopenable "a missing file" missing.SAFE "$password"
check_unopenable "a wrong password" lf.SAFE "${password}x"
cp lf.SAFE damaged.SAFE
printf '\377' | dd of=damaged.SAFE bs=1 seek=100 conv=notrunc status=none
check_unopenable "a damaged file" damaged.SAFE "$password"
head -c 50 lf.SAFE >short.SAFE
check_unopenable "a cut file" short.SAFE "$password"

# Other I/O failures exit 1: a safe in a folder that does not exist, and
# standard output that cannot take the entries.
{ printf '%s\n' "$password"; printf 'a\tb\tc\n'; } >io.in
run io create no-such-folder/x.SAFE
expect_rc "create in a missing folder" 1
if [ -w /dev/full ]; then
  printf '%s\n' "$password" >full.in
  if [ -n "$runner" ]; then
    timeout 60 "$runner" "$tool" dump lf.SAFE <full.in >/dev/full 2>full.err
  else
    timeout 60 "$tool" dump lf.SAFE <full.in >/dev/full 2>full.err
  fi
  rc=$?
  expect_rc "dump to a full device" 1
fi

# On a Windows console a password is typed in the console's code page; the
# tool reads it in the ANSI code page, as the program does, so an accented
# master password opens the same safe. Here the safe is made with the
# password's ANSI bytes and the password is typed at Wine's console.
if [ -n "$runner" ] && command -v python3 >/dev/null; then
  printf 'caf\351 cr\350me\na\tb\tc\n' >accent.in
  run accent create accent.SAFE
  expect_rc "create with an accented password" 0
  LC_ALL=C.UTF-8 timeout 90 python3 "$here/safetool_console.py" \
    "$runner" "$tool" accent.SAFE "café crème" console.out 2>console.err
  rc=$?
  expect_rc "accented password typed at the console" 0
  [ "$(cat console.out)" = $'a\tb\tc' ] || fail "the console dump printed other entries"
fi

# with_password NAME ARGS...: run with the master password alone as input.
with_password() {
  printf '%s\n' "$password" >"$1.in"
  run "$@"
}

# import adds a CSV file's rows as the program does; a refused row stops it
# unless --skip-refused; export writes a file that imports back the same.
printf '%s\nBank\tfrank\told\n' "$password" >base.in
run base create import.SAFE
expect_rc "create the safe to import into" 0
printf 'name,url,username,password\r\nBank,,frank,old\r\nMail,,"m, jr",\xe2\x82\xacpw\r\nShop,,s,"q ""x"""\r\n' >good.csv
printf 'title;login;password\nForum;fred;pw\nBad;\xd0\xbf;pw\nEmpty;;\n' >refused.csv
printf 'name,url,username,notes\nBank,,frank,\n' >nopassword.csv
with_password import-good import import.SAFE good.csv
expect_rc "import" 0
grep -q "2 to add, 1 skipped as already there, 0 refused" import-good.out || fail "import report: $(cat import-good.out)"
with_password dump-imported dump import.SAFE
printf 'Bank\tfrank\told\nMail\tm, jr\t\x80pw\nShop\ts\tq "x"\n' >imported.want
cmp -s imported.want dump-imported.out || fail "import did not add the rows: $(cat dump-imported.out)"
cp import.SAFE before-refused.SAFE
with_password import-refused import import.SAFE refused.csv
expect_rc "import with refused rows" 4
grep -q "refused line 3: the user name holds U+043F" import-refused.out || fail "refused row not named: $(cat import-refused.out)"
grep -q "refused line 4: it has neither a user name nor a password" import-refused.out || fail "empty row not named"
cmp -s import.SAFE before-refused.SAFE || fail "an import with refused rows changed the safe"
with_password import-skip import --skip-refused import.SAFE refused.csv
expect_rc "import --skip-refused" 0
with_password dump-skip dump import.SAFE
grep -q $'^Forum\tfred\tpw$' dump-skip.out || fail "--skip-refused did not add the good row"
[ "$(wc -l <dump-skip.out)" -eq 4 ] || fail "--skip-refused added $(wc -l <dump-skip.out) entries in all, expected 4"
with_password import-nopw import import.SAFE nopassword.csv
expect_rc "import with no password column" 4
grep -q "has no header line naming a password column (one of: password, login_password, login password, pass, pwd, passwd)" import-nopw.err ||
  fail "no-header refusal: $(cat import-nopw.err)"
# A file with no header line: its first row is refused unseen.
printf 'Work,GitHub,alice,keeper-pw1,https://github.example,\nHome,Mail,bob,keeper-pw2,,\n' >noheader.csv
with_password import-noheader import import.SAFE noheader.csv
expect_rc "import of a file with no header line" 4
grep -q "noheader.csv: has no header line naming a password column" import-noheader.err ||
  fail "no-header refusal: $(cat import-noheader.err)"
for value in Work GitHub alice keeper-pw1 github.example bob keeper-pw2; do
  grep -q -F -- "$value" import-noheader.out import-noheader.err && fail "a value of the file was shown: $value"
done
cp import.SAFE other.SAFE
# A UTF-8 file with a row in the code page refuses that row; a file in the
# code page says so; the columns no entry keeps are named with their rows.
printf '"Account","Login Name","Password","Web Site","Comments"\r\n"Stra\xc3\x9fe","frank","Stra\xc3\x9fe-pw","https://strasse.example",""\r\n"Caf\xe9","frank","pw","","recovery codes 1111 2222"\r\n"Forum","fred","","","old forum"\r\n' >mixed.csv
with_password import-mixed import --skip-refused other.SAFE mixed.csv
expect_rc "import of a mixed file" 0
grep -q "^refused line 3: the description is not UTF-8, as the rest of the file is$" import-mixed.out ||
  fail "the row in the code page was not refused: $(cat import-mixed.out)"
grep -q "^Not kept: Web Site (1 row), Comments (1 row)$" import-mixed.out || fail "not-kept columns: $(cat import-mixed.out)"
grep -q "Read as" import-mixed.out && fail "a UTF-8 file said it was read in the code page"
with_password dump-mixed dump other.SAFE
grep -q $'^Stra\xdfe\tfrank\tStra\xdfe-pw$' dump-mixed.out || fail "the UTF-8 row was changed: $(cat dump-mixed.out)"
grep -q $'^Forum\tfred\t$' dump-mixed.out || fail "the user name under Login Name was dropped"
printf 'name,username,password\nCaf\xe9,fran\xe7ois,pw\n' >codepage.csv
with_password import-codepage import other.SAFE codepage.csv
expect_rc "import of a file in the code page" 0
grep -q "^Read as Windows-1252$" import-codepage.out || fail "the code page was not named: $(cat import-codepage.out)"
# The report lists the first 500 refused rows and counts the others.
{ printf 'name,username,password\n'; for i in $(seq 1 620); do printf 'Empty %d,,\n' "$i"; done; } >many.csv
with_password import-many import other.SAFE many.csv
expect_rc "import of many refused rows" 4
[ "$(grep -c '^refused line' import-many.out)" -eq 500 ] || fail "$(grep -c '^refused line' import-many.out) refused rows listed, expected 500"
grep -q "^refused line 501: it has neither" import-many.out || fail "the 500th refused row is not listed"
grep -q "^and 120 more$" import-many.out || fail "the other refused rows are not counted: $(tail -3 import-many.out)"
# An import into a strong safe keeps its strong key.
printf '%s\nBank\tfrank\told\n' "$password" >strongbase.in
run strongbase create --strong=64,1,1 --test-costs strongimport.SAFE
expect_rc "create the strong safe to import into" 0
with_password import-strong import strongimport.SAFE good.csv
expect_rc "import into a strong safe" 0
[ "$(head -c 12 strongimport.SAFE | od -An -c | tr -d ' ')" = '377377377377HCSTRONG' ] ||
  fail "an import wrote a strong safe in the 1.0 format"
with_password dump-strongimport dump strongimport.SAFE
printf 'Bank\tfrank\told\t\t\nMail\tm, jr\t\xe2\x82\xacpw\t\t\nShop\ts\tq "x"\t\t\n' >strongimported.want
cmp -s strongimported.want dump-strongimport.out || fail "import into a strong safe: $(cat dump-strongimport.out)"
# Into a strong safe the web address, the notes (their line breaks kept)
# and every character are kept, as the program's import keeps them; the
# same file into a 1.0 safe keeps neither and refuses what the code page
# cannot hold.
printf '\xef\xbb\xbfname,url,username,password,note\r\n' >fivefields.csv
printf '\xd0\x9f\xd0\xbe\xd1\x87\xd1\x82\xd0\xb0,https://mail.example/\xd0\xb2\xd1\x85\xd0\xbe\xd0\xb4,\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd,\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c,"codes:\r\n1111\r\n2222"\r\n' >>fivefields.csv
printf 'Fun \xf0\x9f\x98\x80,https://fun.example,u,\xf0\x9f\x94\x91,"tab\there, back\\\\slash"\r\n' >>fivefields.csv
printf 'Plain,http://plain.example,p,pw,\r\n' >>fivefields.csv
printf 'NoteOnly,,n,pw,"one line"\r\n' >>fivefields.csv
{
  printf 'Bank\tfrank\told\t\t\nMail\tm, jr\t\xe2\x82\xacpw\t\t\nShop\ts\tq "x"\t\t\n'
  printf '\xd0\x9f\xd0\xbe\xd1\x87\xd1\x82\xd0\xb0\t\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd\t\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\thttps://mail.example/\xd0\xb2\xd1\x85\xd0\xbe\xd0\xb4\tcodes:\\n1111\\n2222\n'
  printf 'Fun \xf0\x9f\x98\x80\tu\t\xf0\x9f\x94\x91\thttps://fun.example\ttab\\there, back\\\\\\\\slash\n'
  printf 'Plain\tp\tpw\thttp://plain.example\t\n'
  printf 'NoteOnly\tn\tpw\t\tone line\n'
} >strongfive.want
with_password import-strongfive import strongimport.SAFE fivefields.csv
expect_rc "import of five fields into a strong safe" 0
grep -q "^4 to add, 0 skipped as already there, 0 refused$" import-strongfive.out ||
  fail "import of five fields into a strong safe: $(cat import-strongfive.out)"
grep -q "Not kept" import-strongfive.out && fail "a strong safe's import left columns behind: $(cat import-strongfive.out)"
with_password dump-strongfive dump strongimport.SAFE
cmp -s strongfive.want dump-strongfive.out || fail "import of five fields into a strong safe: $(cat dump-strongfive.out)"
with_password import-strongfive-again import strongimport.SAFE fivefields.csv
expect_rc "import of five fields again" 0
grep -q "^0 to add, 4 skipped as already there, 0 refused$" import-strongfive-again.out ||
  fail "the same five fields imported twice: $(cat import-strongfive-again.out)"
printf '%s\nBank\tfrank\told\n' "$password" >classicfive.in
run classicfive create classicfive.SAFE
with_password import-classicfive import --skip-refused classicfive.SAFE fivefields.csv
expect_rc "import of five fields into a 1.0 safe" 0
grep -q "^refused line 2: the description holds U+041F" import-classicfive.out ||
  fail "a 1.0 safe took a character of no code page: $(cat import-classicfive.out)"
grep -q "^Not kept: url (1 row), note (1 row)$" import-classicfive.out ||
  fail "a 1.0 safe's import did not name what it leaves: $(cat import-classicfive.out)"
with_password dump-classicfive dump classicfive.SAFE
printf 'Bank\tfrank\told\nPlain\tp\tpw\nNoteOnly\tn\tpw\n' >classicfive.want
cmp -s classicfive.want dump-classicfive.out || fail "import of five fields into a 1.0 safe: $(cat dump-classicfive.out)"
with_password import-missing import nosuch.SAFE good.csv
expect_rc "import into a missing safe" 3
[ -e nosuch.SAFE ] && fail "import created a missing safe"
with_password export export import.SAFE out.csv
expect_rc "export" 0
grep -q "out.csv holds every password unencrypted: delete it once used; opening it in a spreadsheet can run formulas in it" export.err ||
  fail "export warning: $(cat export.err)"
[ -s export.out ] && fail "export printed on standard output: $(cat export.out)"
if [ -z "$runner" ]; then
  [ "$(stat -c %a out.csv)" = 600 ] || fail "the export has mode $(stat -c %a out.csv), not 600"
fi
# An existing file is replaced only with --force, and then for its owner alone.
cp out.csv out-before.csv
printf 'keep me\n' >existing.csv
chmod 644 existing.csv
with_password export-existing export import.SAFE existing.csv
expect_rc "export over an existing file" 1
grep -q "existing.csv: the file exists already; --force replaces it" export-existing.err || fail "no refusal: $(cat export-existing.err)"
[ "$(cat existing.csv)" = "keep me" ] || fail "export replaced an existing file without --force"
with_password export-force export --force import.SAFE existing.csv
expect_rc "export --force" 0
cmp -s out.csv existing.csv || fail "export --force did not write the entries"
if [ -z "$runner" ]; then
  [ "$(stat -c %a existing.csv)" = 600 ] || fail "the replaced export has mode $(stat -c %a existing.csv), not 600"
fi
printf '\xef\xbb\xbfname,url,username,password,note\r\n' >header.want
head -c 36 out.csv | cmp -s - header.want || fail "export header: $(head -c 40 out.csv | od -c | head -3)"
with_password empty-create create roundtrip.SAFE
expect_rc "create the empty safe" 0
with_password import-back import roundtrip.SAFE out.csv
expect_rc "import the export" 0
with_password dump-back dump roundtrip.SAFE
cmp -s dump-skip.out dump-back.out || fail "export then import gave other entries"
ls ./~* >/dev/null 2>&1 && fail "an export left a file beside the CSV"

# The password is never echoed or printed.
if grep -l -F -- "$password" ./*.out ./*.err 2>/dev/null | grep -q .; then
  fail "the password appears in the tool's output"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures safetool check(s) failed" >&2
  exit 1
fi
echo "safetool: all checks passed"
