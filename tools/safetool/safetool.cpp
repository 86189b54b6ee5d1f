// safetool: backups and maintenance of safe files with the program's codec.
//   safetool dump FILE     entries of FILE, one per line, to standard output
//   safetool create FILE   FILE from entry lines on standard input
//   safetool import [--skip-refused] FILE CSV   the rows of CSV added to FILE
//   safetool export [--force] FILE CSV           the entries of FILE as CSV
//   safetool create --strong[=KIB,PASSES,LANES] FILE   the same with a strong key
// The master password is always the first line of standard input.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "safe/codepage.h"
#include "safe/csventries.h"
#include "safe/entryfields.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/secretbuffer.h"
#include "safe/safetext.h"
#include "safe/securezero.h"
#include "safe/sharedsafe.h"
#include "safe/strongsafe.h"
#include "safe/stringlist.h"
#include "tools/safetool/console.h"

namespace {

// These values are the exit status of the process and are listed again in UsageText, so the two
// change together. The commands carry one of them in result, and a later step runs only while it
// is still ExitDone.
enum ExitCode {
    ExitDone = 0,
    ExitIoFailure = 1,
    ExitUsage = 2,
    ExitCannotOpen = 3,
    ExitMalformed = 4,
};

// A master password is a field like any other.
const uint32_t PasswordBufferSize = FieldBufferSize;

// The limits and default costs in this text are written out by hand, not taken from the constants
// the code uses, so a change of a limit has to be repeated here.
const char UsageText[] =
    "Usage: safetool dump FILE\n"
    "       safetool create [--strong[=KIB,PASSES,LANES] [--test-costs]] FILE\n"
    "       safetool import [--skip-refused] FILE CSV\n"
    "       safetool export [--force] FILE CSV\n"
    "       safetool --help\n"
    "\n"
    "Reads and writes Hushcabinet safe files.\n"
    "\n"
    "  dump FILE    Reads the master password as the first line of standard input,\n"
    "               opens the safe FILE exactly as a log-in does (the whole file is\n"
    "               verified first) and writes each entry as one line to standard\n"
    "               output: description, tab, user name, tab, password, bytes as\n"
    "               stored, in file order, each line ended by LF. A safe with a\n"
    "               strong key gives five fields in UTF-8: those three, the web\n"
    "               address and the notes, where a line break is written \\n, a\n"
    "               tab \\t and a backslash \\\\. When an entry holds a line break\n"
    "               (CR or LF) inside a field, or the safe holds entries with a\n"
    "               field over the limit (which a log-in leaves out), it says so\n"
    "               and exits 4 without printing any entry. A safe that another\n"
    "               program holds is tried again for 10 seconds.\n"
    "  create FILE  Reads the master password as the first line of standard input,\n"
    "               then one entry per line: three fields separated by tabs, each\n"
    "               of at most 260 bytes, with no carriage return or NUL inside;\n"
    "               lines end with LF or CR LF. Writes FILE exactly as the program\n"
    "               saves a safe, replacing any file there. No entry lines give the\n"
    "               empty safe. A malformed line is refused with its line number,\n"
    "               and then nothing is written; so is empty input, which has no\n"
    "               password line.\n"
    "               With --strong the safe gets a strong key, as Passwords > Strong\n"
    "               Key gives it: Argon2id with a new salt, AES-256-GCM; its lines\n"
    "               are UTF-8, of three or five fields as dump prints them (each\n"
    "               of at most 260 characters, the notes 10000), and every entry\n"
    "               gets an id and the time now. The key's\n"
    "               costs are the program's unless given: memory in KiB, passes and\n"
    "               lanes, at least the program's own (65536,5,1) and at most\n"
    "               262144,10,4; cheaper ones only with --test-costs (for tests\n"
    "               and slow machines; a weaker key is quicker to guess, and the\n"
    "               program raises it at its next save). dump reads safes of\n"
    "               either format and refuses costs above those at once.\n"
    "  import [--skip-refused] FILE CSV\n"
    "               Reads the master password as the first line of standard input,\n"
    "               opens the safe FILE and adds to it the rows of the CSV file\n"
    "               (as browsers and password managers export them: the columns\n"
    "               are found by their names in the header line; UTF-8 or the\n"
    "               ANSI code page; comma or semicolon). Rows identical to an\n"
    "               entry of the safe or to an earlier row are skipped. Prints how\n"
    "               many were added and skipped, and each refused row with its line\n"
    "               number and why (the first 500, then how many more), the\n"
    "               columns no entry keeps with their counts of rows, and the\n"
    "               code page the file was read in when it is not UTF-8. A file\n"
    "               otherwise in UTF-8 refuses each row that is not.\n"
    "               With a refused row nothing is added and it\n"
    "               exits 4, unless --skip-refused, which adds the others. The\n"
    "               safe is saved as the program saves a shared safe.\n"
    "  export [--force] FILE CSV\n"
    "               Reads the master password as the first line of standard input\n"
    "               and writes every entry of the safe FILE to the CSV file, in\n"
    "               UTF-8 with the header name,url,username,password,note,\n"
    "               readable by its owner alone. An existing CSV file is\n"
    "               replaced only with --force. The CSV file holds every password\n"
    "               unencrypted: delete it once it is used; opening it in a\n"
    "               spreadsheet can run formulas in it.\n"
    "\n"
    "The password is never taken from the command line and never echoed or printed;\n"
    "a password line may hold at most 260 bytes. Text typed at a Windows console is\n"
    "read in the ANSI code page, as the program reads it.\n"
    "\n"
    "Exit codes:\n"
    "  0  done\n"
    "  1  any other input or output failure (reading, writing, saving)\n"
    "  2  usage: unknown command, missing or extra arguments\n"
    "  3  the safe cannot be opened: missing, wrong password or damaged\n"
    "  4  malformed input (password line or entry lines), entries that cannot\n"
    "     be written as lines, or entries the safe holds but a load leaves out\n";

// Goes to standard error, so that a wrong call leaves nothing on standard output, and returns
// ExitUsage so that main can report and leave in one statement.
int Usage(const char* problem) {
    fprintf(stderr, "safetool: %s\n%s", problem, UsageText);
    return ExitUsage;
}

// The first line of standard input, without its LF or CR LF, into a
// buffer of PasswordBufferSize bytes. Returns ExitDone or the exit code of
// the failure.
int ReadPassword(char* password) {
    // Remembers whether the echo was really turned off: with piped input nothing was changed, and
    // EndSecretInput must not be called.
    bool quiet = BeginSecretInput("Master password: ");
    size_t n = 0;
    bool tooLong = false, hasNul = false, anyInput = false;
    int c;
    // Reads on to the end of the line even after the buffer is full; otherwise the tail of a long
    // password would be left for ReadRest. c is an int so that EOF differs from a byte of value
    // 255.
    while ((c = getchar()) != EOF && c != '\n') {
        anyInput = true;
        if (c == '\0') hasNul = true;
        // The buffer may be filled to its last byte here, with no place left for the terminator,
        // because that byte may be the CR of a CR LF, which is dropped below.
        if (n < PasswordBufferSize) {
            password[n++] = (char)c;
        } else {
            tooLong = true;
        }
    }
    // Comes before the checks, so that no error return leaves the terminal without its echo.
    if (quiet) EndSecretInput();
    // getchar gives EOF for a read error as well as for the end of input; only ferror tells them
    // apart.
    if (ferror(stdin)) {
        fprintf(stderr, "safetool: standard input cannot be read\n");
        return ExitIoFailure;
    }
    // Not even an empty line: nothing says which password was meant, and a
    // create would put an empty safe over whatever FILE holds.
    if (!anyInput && c == EOF) {
        fprintf(stderr, "safetool: standard input is empty: line 1, the master password, is missing\n");
        return ExitMalformed;
    }
    // A CR belongs to the line end only when LF ended the line: "abc" CR LF gives n = 4, then 3. A
    // CR just before the end of input stays part of the password.
    if (n > 0 && password[n - 1] == '\r' && c == '\n') n--;
    // Tested after the CR is gone: a password of 260 bytes with CR LF fills 261 bytes and is
    // accepted, while one of 261 bytes still fills them and is refused. From here on n leaves room
    // for the terminator.
    if (n >= PasswordBufferSize) tooLong = true;
    // The password is handed on as a NUL-terminated string, so a NUL inside would cut it short
    // unnoticed; it is refused instead. The whole buffer is wiped, not just n bytes.
    if (tooLong || hasNul) {
        SecureZero(password, PasswordBufferSize);
        fprintf(stderr, "safetool: line 1: the master password %s\n",
                tooLong ? "is longer than 260 bytes" : "holds a NUL byte");
        return ExitMalformed;
    }
    password[n] = '\0';
    return ExitDone;
}

// Takes all that ReadPassword left on standard input, so it must run after it. The bytes are
// collected unparsed, and input.length counts those really read.
int ReadRest(SecretBuffer& input) {
    for (;;) {
        // The loop relies on Reserve leaving free space behind length: with none, fread would be
        // asked for 0 bytes, return 0 and look like the end of input.
        if (!input.Reserve(65536)) {
            fprintf(stderr, "safetool: out of memory reading standard input\n");
            return ExitIoFailure;
        }
        size_t n = fread(input.data + input.length, 1, input.capacity - input.length, stdin);
        input.length += n;
        // A count of 0 means the end or an error; a short count alone does not stop the loop. The
        // ferror test below tells the two apart.
        if (n == 0) break;
    }
    if (ferror(stdin)) {
        fprintf(stderr, "safetool: standard input cannot be read\n");
        return ExitIoFailure;
    }
    return ExitDone;
}

// Why an entry line cannot be stored, or null when it can.
const char* EntryLineProblem(const char* line, size_t length, int* fieldNumber) {
    // The count is the number of tabs plus one, so an empty line has one field and is refused as
    // having too few. Empty fields are accepted: two tabs alone make a valid line.
    int fields = 1;
    size_t fieldLength = 0;
    *fieldNumber = 0;
    for (size_t i = 0; i < length; i++) {
        char c = line[i];
        if (c == '\t') {
            fields++;
            fieldLength = 0;
            // Stops at the third tab, so a line with too many fields gets this message whatever
            // follows that tab.
            if (fields > 3) return "has more than three tab-separated fields";
            continue;
        }
        if (c == '\0') return "holds a NUL byte";
        if (c == '\r') return "holds a carriage return inside a field";
        // Counts bytes, and the increment comes first: a field of exactly MaxFieldLength bytes
        // passes and the next byte is refused. Only this problem sets *fieldNumber, which lets
        // ParseEntries name the field.
        if (++fieldLength > MaxFieldLength) {
            *fieldNumber = fields;
            return "has a field longer than 260 bytes";
        }
    }
    if (fields < 3) return "has fewer than three tab-separated fields";
    return nullptr;
}

// Why a line for a strong safe cannot be stored, or null when it can: as
// for the 1.0 format, but UTF-8, of three or five fields in the stored
// form. The entry it makes (with an id and the time now) goes to *entry.
const char* StrongLineProblem(const char* line, size_t length, char** entry) {
    // These two are looked for first so that they get messages of their own and are not told as a
    // malformed line.
    for (size_t i = 0; i < length; i++) {
        if (line[i] == '\0') return "holds a NUL byte";
        if (line[i] == '\r') return "holds a carriage return inside a field";
    }
    // why is read only when no entry came back; its starting value falls to the default case
    // below, which reports lack of memory.
    SafeLine why = LineEntry;
    *entry = FullEntryOfShownLine(line, (uint32_t)length, (uint64_t)time(nullptr), &why);
    if (*entry != nullptr) return nullptr;
    switch (why) {
    case LineTooLong: return "has a field longer than 260 characters (notes: 10000)";
    case LineMalformed:
        return "is not UTF-8 of three or five tab-separated fields, or its notes hold a backslash that is none of "
               "\\n \\t \\\\";
    default: return "could not be held: out of memory";
    }
}

// The entry the program holds for a 1.0 line (checked): its UTF-8.
char* EntryOfClassicLine(const char* line, size_t length) {
    // Allows three bytes of UTF-8 for each byte of the line and one for the terminator: a line of
    // 10 bytes gets 31.
    size_t capacity = length * 3 + 1;
    char* entry = (char*)malloc(capacity);
    uint32_t n = 0;
    if (entry != nullptr && !Utf8FromAnsi(line, (uint32_t)length, entry, (uint32_t)capacity, &n)) {
        // The buffer may already hold part of a password, so it is wiped over its full capacity
        // before it is freed.
        WipeAndFree(entry, capacity);
        entry = nullptr;
    }
    return entry;
}

// Splits the entry lines after the password line into entries, of the
// 1.0 format's lines (code page) or, strong, UTF-8 ones. Line numbers in
// messages count the password line as line 1.
int ParseEntries(const SecretBuffer& input, StringList& entries, bool strong) {
    // The input is walked by pointer and length, not as a C string, so a NUL does not end the scan
    // and reaches the line checks, which refuse it.
    const char* p = input.data;
    const char* end = input.data + input.length;
    unsigned long line = 1;
    while (p < end) {
        line++;
        const char* lf = (const char*)memchr(p, '\n', (size_t)(end - p));
        // A last line without LF still counts as an entry line. An LF at the very end makes no
        // extra empty line, because next then equals end and the loop stops.
        const char* lineEnd = lf != nullptr ? lf : end;
        const char* next = lf != nullptr ? lf + 1 : end;
        // Only a CR directly before an LF is part of the line end; one on an unterminated last
        // line stays and is refused. The test lineEnd > p keeps an empty line from looking at the
        // byte before it.
        if (lf != nullptr && lineEnd > p && lineEnd[-1] == '\r') lineEnd--;
        size_t length = (size_t)(lineEnd - p);
        int field = 0;
        char* entry = nullptr;
        // The length is tested first because both formats narrow it to uint32_t further on. The
        // strong check also makes the entry, while a 1.0 line is only checked here and converted
        // below.
        const char* problem = length > UINT32_MAX ? "is too long"
                              : strong            ? StrongLineProblem(p, length, &entry)
                                                  : EntryLineProblem(p, length, &field);
        if (problem == nullptr && !strong) entry = EntryOfClassicLine(p, length);
        if (problem != nullptr) {
            // field is above 0 only when EntryLineProblem found a field that is too long, so the
            // message can name which of the three it was.
            if (field > 0) {
                fprintf(stderr, "safetool: line %lu (entry %lu): field %d %s\n", line, line - 1, field,
                        "is longer than 260 bytes");
            } else {
                fprintf(stderr, "safetool: line %lu (entry %lu) %s\n", line, line - 1, problem);
            }
            // The first bad line ends the work. Entries already appended stay in the list, so the
            // caller must go by the return value and not save them.
            return ExitMalformed;
        }
        // A successful Append takes the entry over; after a failed one it still belongs to this
        // function, which wipes it because it holds a password.
        if (entry == nullptr || !entries.Append(entry, true)) {
            WipeAndFreeText(entry);
            fprintf(stderr, "safetool: out of memory at line %lu\n", line);
            return ExitIoFailure;
        }
        p = next;
    }
    return ExitDone;
}

// "--strong" or "--strong=KIB,PASSES,LANES" into format; false for anything
// else or costs the format cannot have.
bool ParseStrongOption(const char* option, SafeFormat* format) {
    // The bare option takes the costs from NewStrongFormat; the longer form reads them below.
    if (strcmp(option, "--strong") == 0) return NewStrongFormat(format);
    unsigned long memory = 0, passes = 0, lanes = 0;
    char rest = 0;
    // The trailing %c catches anything after the third number: "--strong=65536,5,1x" converts four
    // items and "--strong=65536,5" two, and only exactly three are accepted.
    if (sscanf(option, "--strong=%lu,%lu,%lu%c", &memory, &passes, &lanes, &rest) != 3) return false;
    // unsigned long can be wider than 32 bits, so a large number is refused here; the casts below
    // would otherwise turn it into a small, valid-looking cost.
    if (memory > UINT32_MAX || passes > UINT32_MAX || lanes > UINT32_MAX) return false;
    format->strong = true;
    return NewStrongParams((uint32_t)memory, (uint32_t)passes, (uint32_t)lanes, &format->params);
}

// The password comes first, then all the rest of the input is read and parsed, and only then is
// path written. A malformed line therefore leaves an existing file as it was.
int Create(const char* path, const SafeFormat& format) {
    char password[PasswordBufferSize];
    int result = ReadPassword(password);
    if (result != ExitDone) return result;
    SecretBuffer input;
    StringList entries;
    result = ReadRest(input);
    if (result == ExitDone) result = ParseEntries(input, entries, format.strong);
    // An empty list is saved like any other and gives the empty safe. The format decides both how
    // the lines were parsed and how the file is written.
    if (result == ExitDone && !SaveSafeFile(path, entries, password, &format)) {
        fprintf(stderr, "safetool: %s: the safe could not be written\n", path);
        result = ExitIoFailure;
    }
    SecureZero(password, sizeof password);
    return result;
}

// An entry is written as one LF-ended line, which create reads back only
// without a CR or LF inside.
bool WritableAsLine(const char* entry) {
    return strpbrk(entry, "\r\n") == nullptr;
}

// How much of entry dump prints: its five shown fields of a strong safe,
// every byte of a 1.0 one in the code page (into line, capacity bytes).
bool PrintableEntry(const char* entry, bool strong, char* line, uint32_t capacity, uint32_t* length) {
    // A strong entry is already in UTF-8 and needs only a copy of its shown part, while a 1.0
    // entry is converted back to the code page. Neither result is used as a C string: length tells
    // how much to write.
    if (strong) {
        *length = ShownFieldsLength(entry);
        if (*length >= capacity) return false;
        memcpy(line, entry, *length);
        return true;
    }
    uint32_t refused = 0;
    return AnsiFromUtf8(entry, (uint32_t)strlen(entry), line, capacity, length, &refused);
}

// Looks for the safe, loads it, checks every entry for line breaks and only then prints. Each
// stage runs only if the ones before left ExitDone, and the messages go to standard error, apart
// from the entries.
int Dump(const char* path) {
    char password[PasswordBufferSize];
    int result = ReadPassword(password);
    if (result != ExitDone) return result;
    StringList entries;
    SafeFormat format;
    uint32_t dropped = 0;
    // Held by another program (a sync client, a virus scanner) is not
    // missing: it is tried again, and said as it is.
    SafePresence presence = LookForSafe(path);
    bool held = false;
    if (presence == SafePresenceMissing) {
        fprintf(stderr, "safetool: %s: the safe cannot be opened: no such file\n", path);
        result = ExitCannotOpen;
    } else if (presence == SafePresenceHeld) {
        fprintf(stderr, "safetool: %s: the safe cannot be opened: it is held by another program\n", path);
        result = ExitCannotOpen;
    } else if (presence == SafePresenceUnreadable) {
        fprintf(stderr, "safetool: %s: the safe cannot be opened: it could not be read\n", path);
        // The safe can become held between LookForSafe and this call, so held is asked again after
        // a failure; otherwise it would be told as a wrong password.
        result = ExitCannotOpen;
    } else if (!LoadSafeFile(path, password, true, entries, &dropped, &format, &held)) {
        fprintf(stderr, "safetool: %s: the safe cannot be opened: %s\n", path,
                held ? "it is held by another program" : "wrong password or damaged file");
        result = ExitCannotOpen;
    }
    SecureZero(password, sizeof password);
    // Nothing is printed unless every entry can be, so a backup is never
    // silently short.
    if (result == ExitDone && dropped > 0) {
        fprintf(stderr,
                "safetool: %s: %lu entr%s with a field longer than 260 %s could not be "
                "loaded; nothing is printed\n",
                path, (unsigned long)dropped, dropped == 1 ? "y" : "ies", format.strong ? "characters" : "bytes");
        result = ExitMalformed;
    }
    bool unprintable = false;
    // result is left alone inside the loop, so each entry with a line break is named, not just the
    // first. Entries are numbered from 1 in the messages, though i starts at 0.
    for (uint32_t i = 0; result == ExitDone && i < entries.count; i++) {
        if (!WritableAsLine(entries.GetAt(i))) {
            fprintf(stderr,
                    "safetool: %s: entry %lu holds a line break (CR or LF) inside a field and "
                    "cannot be printed as one line\n",
                    path, (unsigned long)i + 1);
            unprintable = true;
        }
    }
    if (unprintable) result = ExitMalformed;
    // Five fields of a strong entry take at most this much; a 1.0 entry
    // fewer bytes in the code page than in UTF-8.
    const uint32_t LineCapacity = LongestShownFields + 1;
    // Allocated once and reused for each entry; it stays null when an earlier stage failed.
    char* line = result == ExitDone ? (char*)malloc(LineCapacity) : nullptr;
    if (result == ExitDone && line == nullptr) {
        fprintf(stderr, "safetool: out of memory\n");
        result = ExitIoFailure;
    }
    for (uint32_t i = 0; result == ExitDone && i < entries.count; i++) {
        uint32_t n = 0;
        if (!PrintableEntry(entries.GetAt(i), format.strong, line, LineCapacity, &n)) {
            fprintf(stderr, "safetool: %s: entry %lu cannot be printed\n", path, (unsigned long)i + 1);
            result = ExitMalformed;
        } else if (fwrite(line, 1, n, stdout) != n || fputc('\n', stdout) == EOF) {
            result = ExitIoFailure;
        }
    }
    // The buffer held passwords in plain text, so its full capacity is wiped, not just the length
    // of the last entry.
    if (line != nullptr) WipeAndFree(line, LineCapacity);
    // Output is buffered, so a full disk may show only at this flush. A failure found earlier
    // keeps its own exit code.
    if (fflush(stdout) != 0 || ferror(stdout)) result = result == ExitDone ? ExitIoFailure : result;
    if (result == ExitIoFailure) fprintf(stderr, "safetool: standard output cannot be written\n");
    return result;
}

// The safe at path loaded whole into entries, as a log-in loads it, with
// the format it is in when format is not null; the failure is told and its
// exit code returned.
int LoadWhole(const char* path, const char* password, StringList& entries, SafeDigest* digest,
              SafeFormat* format = nullptr) {
    uint32_t dropped = 0;
    // The digest filled here goes from Import to CommitSharedSafe as the known state, so it must
    // come from the same load as the entries.
    switch (LoadSharedSafe(path, password, entries, digest, &dropped, nullptr, nullptr, format)) {
    case SharedLoadDone: break;
    case SharedLoadMissing:
        fprintf(stderr, "safetool: %s: the safe cannot be opened: no such file\n", path);
        return ExitCannotOpen;
    case SharedLoadBusy:
        fprintf(stderr, "safetool: %s: the safe cannot be opened: it is held by another program\n", path);
        return ExitIoFailure;
    default:
        fprintf(stderr, "safetool: %s: the safe cannot be opened: wrong password or damaged file\n", path);
        return ExitCannotOpen;
    }
    // A save would leave those entries out, and an export would be short.
    if (dropped > 0) {
        fprintf(stderr,
                "safetool: %s: %lu entr%s with a field longer than 260 bytes could not be "
                "loaded; nothing is done\n",
                path, (unsigned long)dropped, dropped == 1 ? "y" : "ies");
        // entries already holds what could be loaded, so callers must go by the return value and
        // not by the list.
        return ExitMalformed;
    }
    return ExitDone;
}

// The encoding the file was read in when it is not UTF-8, the first
// refused rows and the count of the others, and the columns no entry keeps.
bool PrintImportReport(const CsvImportPlan& plan) {
    // The one buffer serves the encoding line and each refused row in turn; an empty text means
    // there is nothing to say.
    char line[160];
    DescribeEncoding(plan, line, sizeof line);
    if (line[0] != '\0') printf("%s\n", line);
    // refusedCount counts all refused rows, but only the first ListedRefusedRows are shown: with a
    // limit of 500 and 620 refused, 500 are listed and the last line says 120 more.
    uint32_t listed = plan.refusedCount < ListedRefusedRows ? plan.refusedCount : ListedRefusedRows;
    for (uint32_t i = 0; i < listed; ++i) {
        DescribeRefusedRow(plan.refused[i], line, sizeof line);
        printf("refused %s\n", line);
    }
    if (plan.refusedCount > listed) printf("and %lu more\n", (unsigned long)(plan.refusedCount - listed));
    // This text is allocated and freed here. Lack of memory for it is the only failure this
    // function returns.
    char* notKept = DescribeNotKept(plan);
    if (notKept == nullptr) return false;
    if (notKept[0] != '\0') printf("%s\n", notKept);
    free(notKept);
    // Says "to add" because nothing is saved yet: Import may still stop over refused rows or fail
    // to save.
    printf("%lu to add, %lu skipped as already there, %lu refused\n", (unsigned long)plan.add.count,
           (unsigned long)plan.skipped, (unsigned long)plan.refusedCount);
    return true;
}

// The rows are first only planned against the loaded entries; the safe file is not written before
// CommitSharedSafe near the end, so a failure up to there leaves it unchanged.
int Import(const char* path, const char* csvPath, bool skipRefused) {
    char* data = nullptr;
    size_t length = 0;
    // Read before the password is asked for, so an unreadable CSV file is reported without
    // anything having been typed.
    if (!ReadCsvFile(csvPath, &data, &length)) {
        fprintf(stderr, "safetool: %s: the CSV file cannot be read (or is larger than 64 MiB)\n", csvPath);
        return ExitIoFailure;
    }
    char password[PasswordBufferSize];
    int result = ReadPassword(password);
    StringList entries;
    SafeDigest known;
    SafeFormat format;  // an import keeps the safe's format
    if (result == ExitDone) result = LoadWhole(path, password, entries, &known, &format);
    CsvImportPlan plan;
    if (result == ExitDone) {
        // A strong safe's entries keep the web address, the notes and any character.
        int fieldCount = format.strong ? FullFieldCount : ClassicFieldCount;
        // Needs the loaded entries, since rows identical to one of them are skipped, and the
        // safe's format, which sets how many fields a row can keep.
        switch (PlanCsvImport(data, length, entries, fieldCount, plan)) {
        case CsvPlanReady: break;
        case CsvPlanNoHeader:
            fprintf(stderr, "safetool: %s: the CSV file is empty\n", csvPath);
            result = ExitMalformed;
            break;
        case CsvPlanNoPasswordColumn: {
            char expected[160];
            ExpectedPasswordColumns(expected, sizeof expected);
            fprintf(stderr, "safetool: %s: has no header line naming a password column (one of: %s)\n", csvPath,
                    expected);
            result = ExitMalformed;
            break;
        }
        case CsvPlanNoMemory:
            fprintf(stderr, "safetool: out of memory reading %s\n", csvPath);
            result = ExitIoFailure;
            break;
        }
    }
    // Reached after a failed password or load as well, so the CSV text with its passwords is wiped
    // on each of these ways. The plan is still used below and must not point into data.
    WipeAndFree(data, length);
    // Printed before the decision about refused rows, so the user sees which rows stopped the
    // import.
    if (result == ExitDone && !PrintImportReport(plan)) {
        fprintf(stderr, "safetool: out of memory\n");
        result = ExitIoFailure;
    }
    if (result == ExitDone) {
        // One refused row is enough: with 3 good rows and 1 refused nothing is added and the exit
        // code is 4, unless skipRefused lets the 3 through.
        if (plan.refusedCount > 0 && !skipRefused) {
            printf("nothing was added: the file has refused rows (--skip-refused adds the others)\n");
            result = ExitMalformed;
        }
    }
    // When all rows were skipped there is nothing to save: the file is not written and the result
    // is ExitDone.
    if (result == ExitDone && plan.add.count > 0) {
        // The commit gets the addition in two forms: as a pending change and as the full list with
        // the rows already appended. Both must describe the same rows.
        SafeChange* change = NewAddManyChange(plan.add);
        ChangeList pending;
        bool ok = change != nullptr && pending.Push(change) && entries.AppendAll(plan.add);
        if (!ok) {
            fprintf(stderr, "safetool: out of memory\n");
            result = ExitIoFailure;
        } else {
            SafeCommit commit;
            commit.path = path;
            // An import does not change the master password, so the same one reads and writes. The
            // commit holds only pointers to it and to the locals, which must outlive the
            // CommitSharedSafe call.
            commit.readPassword = password;
            commit.writePassword = password;
            commit.entries = &entries;
            commit.pending = &pending;
            commit.known = &known;
            commit.format = &format;
            CommitResult saved = CommitSharedSafe(commit);
            if (saved == CommitOtherPassword) {
                fprintf(stderr, "safetool: %s: the safe was changed meanwhile with another master password; nothing was added\n", path);
                result = ExitCannotOpen;
            } else if (saved != CommitSaved) {
                fprintf(stderr, "safetool: %s: the safe could not be saved; nothing was added\n", path);
                result = ExitIoFailure;
            } else {
                printf("added %lu entr%s\n", (unsigned long)plan.add.count, plan.add.count == 1 ? "y" : "ies");
            }
        }
    }
    // Wiped this late because the commit still needs the password after the load.
    SecureZero(password, sizeof password);
    if (fflush(stdout) != 0 && result == ExitDone) result = ExitIoFailure;
    return result;
}

int Export(const char* path, const char* csvPath, bool force) {
    // Looked at before the password is asked for, so a refusal costs no typing. With force the
    // look is left out.
    SafeFile* existing = force ? nullptr : TheFileOps.openRead(csvPath, nullptr);
    if (existing != nullptr) {
        TheFileOps.close(existing);
        fprintf(stderr, "safetool: %s: the file exists already; --force replaces it\n", csvPath);
        return ExitIoFailure;
    }
    char password[PasswordBufferSize];
    int result = ReadPassword(password);
    StringList entries;
    SafeDigest known;
    if (result == ExitDone) result = LoadWhole(path, password, entries, &known);
    // The safe is only read here, so the password has done its work once the load is over.
    SecureZero(password, sizeof password);
    char* text = nullptr;
    size_t length = 0;
    // The whole text is made in memory before the CSV file is touched, so running out of memory
    // leaves an existing file alone.
    if (result == ExitDone && !ExportCsvText(entries, &text, &length)) {
        fprintf(stderr, "safetool: out of memory\n");
        result = ExitIoFailure;
    }
    if (result == ExitDone && !WriteCsvFile(csvPath, text, length)) {
        fprintf(stderr, "safetool: %s: the CSV file could not be written\n", csvPath);
        result = ExitIoFailure;
    }
    if (result == ExitDone)
        fprintf(stderr,
                "safetool: %s holds every password unencrypted: delete it once used; opening it in a "
                "spreadsheet can run formulas in it\n",
                csvPath);
    // Also reached with text null and length 0 after an earlier failure, which WipeAndFree has to
    // accept.
    WipeAndFree(text, length);
    return result;
}

}  // namespace

// The size includes the terminator, so the longest path has 780 bytes, the number written out in
// the messages of main. A new size stops the build until they are changed.
static_assert(PathBufferSize == 781, "the usage texts name the longest path");

int main(int argc, char** argv) {
    // Must come before anything looks at argc or argv, because on Windows it replaces both.
    if (!UseUtf8Arguments(&argc, &argv)) {
        fprintf(stderr, "safetool: the command line could not be read\n");
        return ExitIoFailure;
    }
    // Must precede the first read or write: in text mode Windows would turn each LF written into
    // CR LF and change the bytes of the input too.
    UseBinaryStreams();
    UseAnsiConsoleInput();
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(UsageText, stdout);
        return fflush(stdout) == 0 ? ExitDone : ExitIoFailure;
    }
    if (argc < 2) return Usage("no command given");
    if (strcmp(argv[1], "import") == 0 || strcmp(argv[1], "export") == 0) {
        // Only the two names tested above get here, so the first letter is enough to tell them
        // apart.
        bool import = argv[1][0] == 'i';
        // The option is recognized only directly after the command. "import --skip-refused FILE
        // CSV" has argc 5 and first 3, and 3 + 2 matches; with the option at the end argc is still
        // 5 but first is 2, so it is refused.
        bool option = argc > 2 && strcmp(argv[2], import ? "--skip-refused" : "--force") == 0;
        int first = option ? 3 : 2;
        if (argc != first + 2) return Usage("expected FILE and CSV");
        for (int i = first; i < argc; ++i) {
            // The comparison is >= because the terminator needs a byte of the buffer too.
            if (strlen(argv[i]) >= PathBufferSize) return Usage("a path is longer than 780 bytes");
        }
        return import ? Import(argv[first], argv[first + 1], option) : Export(argv[first], argv[first + 1], option);
    }
    bool dump = strcmp(argv[1], "dump") == 0;
    bool create = strcmp(argv[1], "create") == 0;
    if (!dump && !create) return Usage("unknown command");
    SafeFormat format;
    int fileArg = 2;
    // Only the start of the word is compared here; ParseStrongOption refuses the likes of
    // "--strongest". Without the option, format goes to Create as constructed.
    if (create && argc >= 4 && strncmp(argv[2], "--strong", 8) == 0) {
        if (!ParseStrongOption(argv[2], &format)) return Usage("--strong takes KIB,PASSES,LANES within the limits");
        fileArg = 3;
        // With five arguments there is room for one word between the option and FILE. "create
        // --strong=1024,1,1 --test-costs FILE" gives fileArg 4, and 4 + 1 equals argc below.
        bool testCosts = argc == 5 && strcmp(argv[3], "--test-costs") == 0;
        if (testCosts) fileArg = 4;
        if (!testCosts && BelowStrongFloor(format.params))
            return Usage("--strong costs below the program's own need --test-costs");
    }
    // One test serves dump and each form of create, since fileArg has moved past the options: FILE
    // must be the last argument.
    if (argc != fileArg + 1) return Usage("expected exactly one FILE");
    if (strlen(argv[fileArg]) >= PathBufferSize) return Usage("FILE is longer than 780 bytes");
    return dump ? Dump(argv[fileArg]) : Create(argv[fileArg], format);
}
