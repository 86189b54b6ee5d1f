// The status bar's texts and the countdown's arithmetic.
#include "app/statustext.h"

#include <stdarg.h>
#include <stdio.h>

// Turns states, counts and times into the short texts the user sees, with no window and no state
// of its own. The texts with variable parts are written into the caller's buffer through one
// bounded formatter, while the fixed ones are constants. For the countdown, CountdownSeconds gives
// the number that CopiedText prints, and MsUntilCountdownChanges tells how long that number stays
// true.
const char ClipboardClearedText[] = "Clipboard cleared";
const char WaitingForSafeText[] = "Waiting for the safe\x85";
const char OpeningSafeText[] = "Opening the safe\x85";
const char LockUnwritableText[] = "The safe's folder cannot be written: no lock";

namespace {

const uint32_t MsPerSecond = 1000;

// The attribute has the compiler check the arguments from the fourth on against the format, the
// third.
void Format(char* out, uint32_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void Format(char* out, uint32_t capacity, const char* format, ...) {
    // Without room even for a terminator, out is not touched.
    if (capacity == 0) return;
    va_list arguments;
    va_start(arguments, format);
    // Cut short rather than overrun; always terminated.
    vsnprintf(out, capacity, format, arguments);
    va_end(arguments);
}

}  // namespace

void LogInStatusText(bool loggedIn, const char* name, char* out, uint32_t capacity) {
    if (loggedIn)
        Format(out, capacity, "Logged in as %s", name);
    else
        Format(out, capacity, "Nobody is logged in");
}

void EntryCountText(bool loggedIn, uint32_t count, char* out, uint32_t capacity) {
    // Writes just the terminator, so that no earlier text stays in out.
    if (!loggedIn)
        Format(out, capacity, "%s", "");
    else if (count == 1)
        Format(out, capacity, "1 entry");
    else
        Format(out, capacity, "%lu entries", (unsigned long)count);
}

void CopiedText(CopiedField field, uint32_t seconds, char* out, uint32_t capacity) {
    Format(out, capacity, "%s copied, cleared in %lu s",
           field == CopiedUserName ? "User name" : "Password", (unsigned long)seconds);
}

void PasswordChangedText(uint32_t backupsLeft, char* out, uint32_t capacity) {
    if (backupsLeft == 0)
        Format(out, capacity, "Master password changed");
    else
        Format(out, capacity, "Master password changed; %u %s kept the old one", (unsigned)backupsLeft,
               backupsLeft == 1 ? "backup" : "backups");
}

void StrongCostsRaisedText(uint32_t memoryKiB, uint32_t passes, char* out, uint32_t capacity) {
    // 65536 KiB reads "64 MiB", but 1536 KiB stays "1536 KiB", as dividing would drop the half.
    bool mebibytes = memoryKiB % 1024 == 0;
    Format(out, capacity, "Strong key raised to %u %s and %u %s",
           (unsigned)(mebibytes ? memoryKiB / 1024 : memoryKiB), mebibytes ? "MiB" : "KiB", (unsigned)passes,
           passes == 1 ? "pass" : "passes");
}

// names must not be null; when it is empty, the reason takes its place after the colon.
void WeakBackupsText(uint32_t count, const char* names, char* out, uint32_t capacity) {
    Format(out, capacity, "%u %s not written with the strong key: %s", (unsigned)count,
           count == 1 ? "backup" : "backups", names[0] ? names : "the folder could not be read");
}

void UpdatedElsewhereText(int hour, int minute, char* out, uint32_t capacity) {
    Format(out, capacity, "Updated with changes made elsewhere at %02d:%02d", hour, minute);
}

void UnsavedChangesText(uint32_t count, char* out, uint32_t capacity) {
    Format(out, capacity, "%lu change%s not saved", (unsigned long)count, count == 1 ? "" : "s");
}

// 2500 ms gives 2 + 1 = 3, 2000 gives 2, and 0 is lifted to 1. Adding the remainder's second after
// dividing cannot overflow, as msLeft + 999 could.
uint32_t CountdownSeconds(uint32_t msLeft) {
    uint32_t seconds = msLeft / MsPerSecond + (msLeft % MsPerSecond != 0 ? 1 : 0);
    return seconds < 1 ? 1 : seconds;
}

// At 2500 ms "3" is shown, and 500 ms later, at 2000, "2". On a whole second the wait is a full
// 1000, never 0.
uint32_t MsUntilCountdownChanges(uint32_t msLeft) {
    if (msLeft == 0) return 0;
    // The number drops when msLeft crosses the next lower whole second.
    uint32_t past = msLeft % MsPerSecond;
    return past != 0 ? past : MsPerSecond;
}

const char* KeyFormatText(bool loggedIn, bool strong) {
    if (!loggedIn) return "";
    return strong ? "Strong key" : "1.0 key";
}
