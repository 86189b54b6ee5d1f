// Choosing the format of the logged-in user's safe: the strong key or the
// 1.0 one. The safe is written again in the chosen format as any save is,
// under the lock and made on the safe as it is now.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include "app/application.h"
#include "app/safesave.h"
#include "app/sessionui.h"
#include "app/statustext.h"
#include "res/captions.h"
#include "safe/backups.h"
#include "safe/entryfields.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/sharedsafe.h"
#include "safe/safetext.h"
#include "safe/strongsafe.h"

namespace {

const char WrongPasswordText[] = "That is not the master password of this safe.";
const char FormatSaveFailedText[] =
    "The safe could not be written in the new format.\r\nIt stays as it was.";
const char OtherPasswordFormatText[] =
    "The safe was changed elsewhere with another master password.\r\nIt stays as it was.";

// How many descriptions a refusal to turn the strong key off names.
const uint32_t NamedEntries = 3;

// Whether every entry is one a 1.0 safe keeps whole; if not, a message
// into out (capacity bytes) that says why and names how many entries, and
// the first few.
bool ClassicKeepsAll(const StringList& entries, char* out, uint32_t capacity) {
    uint32_t lacking = 0;
    char names[NamedEntries * (FieldTextSize + 4)] = "";
    for (uint32_t i = 0; i < entries.count; ++i) {
        if (ClassicKeepsEntry(entries.items[i])) continue;
        if (++lacking > NamedEntries) continue;
        char description[FieldTextSize];
        CopyEntryField(entries.items[i], FieldDescription, description, sizeof description);
        size_t at = strlen(names);
        snprintf(names + at, sizeof names - at, "%s\"%s\"", at > 0 ? ", " : "", description);
    }
    if (lacking == 0) return true;
    char more[40] = "";
    if (lacking > NamedEntries) snprintf(more, sizeof more, " and %u more", (unsigned)(lacking - NamedEntries));
    snprintf(out, capacity,
             "%u %s a web address, notes or characters that a safe without the strong key cannot keep: "
             "%s%s.\r\nThe strong key stays on. Empty %s web address and notes and change those characters "
             "to turn it off.",
             (unsigned)lacking, lacking == 1 ? "entry holds" : "entries hold", names, more,
             lacking == 1 ? "its" : "their");
    return false;
}

}  // namespace

bool SafeApplication::SetStrongKey(HWND owner, bool strong, const char* pass) {
    if (!LoggedIn()) return false;
    if (strcmp(pass, password) != 0) {
        ui->showError(owner, WrongPasswordText, ErrorCaption);
        return false;
    }
    if (shared.format.strong == strong) return true;
    // The 1.0 format holds three fields in the code page: nothing is lost
    // without a word.
    char refusal[NamedEntries * (FieldTextSize + 4) + 300];
    if (!strong && !ClassicKeepsAll(entries, refusal, sizeof refusal)) {
        ui->showError(owner, refusal, ErrorCaption);
        return false;
    }
    SafeFormat format;
    if (strong && !NewStrongFormat(&format)) {
        ui->showError(owner, FormatSaveFailedText, ErrorCaption);
        return false;
    }
    SaveOrder order{userName, password};
    order.showRebased = true;
    order.format = &format;
    CommitResult result = CommitSafe(order);
    if (result != CommitSaved) {
        ui->showError(owner, result == CommitOtherPassword ? OtherPasswordFormatText : FormatSaveFailedText,
                      ErrorCaption);
        return false;
    }
    if (strong) WriteBackupsStrong(owner, format);
    // Unchecked by the user: 1.0 is the format now, on this machine too.
    NoteStrong(userName, strong);
    return true;
}

bool SafeApplication::SeenStrong(const char* user) {
    if (FindEntryText(strongSeen, user) >= 0) return true;
    return ui->strongRecorded && ui->strongRecorded(user);
}

void SafeApplication::NoteStrong(const char* user, bool strong) {
    int64_t at = FindEntryText(strongSeen, user);
    // Already noted in this run: the machine's record was written then, and
    // a save of a strong safe need not read it again.
    if (strong && at >= 0) return;
    if (strong) strongSeen.Append(user);
    if (!strong && at >= 0) strongSeen.RemoveAt((uint32_t)at);
    if (ui->recordStrong) ui->recordStrong(user, strong);
}

void SafeApplication::TellWeakInPlace(HWND owner) {
    char path[PathBufferSize];
    SafePathFor(userName, path);
    time_t now = time(nullptr);
    struct tm* local = localtime(&now);
    char text[PathBufferSize + 400];
    snprintf(text, sizeof text,
             "A safe without a strong key has replaced the strong one: %s, found at %02d:%02d.\r\n"
             "An old copy may have been put back (by a sync client, a backup program or anyone who can "
             "write the folder).\r\nIts entries are kept as the changes of another desk are, and the safe "
             "is saved with the strong key again.",
             LastPathComponent(path), local ? local->tm_hour : 0, local ? local->tm_min : 0);
    if (ui->showInfo)
        ui->showInfo(owner, text, FullTitle());
    else
        ui->showError(owner, text, ErrorCaption);
}

void SafeApplication::SaveStrongAgain(HWND owner) {
    if (!LoggedIn()) return;
    SafeFormat format = shared.format;
    if (!format.strong && !NewStrongFormat(&format)) return;
    SaveOrder order{userName, password};
    order.showRebased = true;
    order.format = &format;
    CommitResult result = CommitSafe(order);
    if (result != CommitSaved && result != CommitOtherPassword) ReportSaveFailure(ui, owner, result);
    // What the 1.0 file brought beside the safe (a copy of it kept for
    // entries a load leaves out) is written with the strong key too.
    if (result == CommitSaved && LoggedIn()) WriteBackupsStrong(owner, shared.format);
}

void SafeApplication::WriteBackupsStrong(HWND owner, const SafeFormat& format) {
    char path[PathBufferSize];
    SafePathFor(userName, path);
    RetiredBackups report;
    RetireOldPassword(path, password, password, &report, &format);
    if (report.withoutLock) wentWithoutLock = true;
    if (report.failed == 0) return;
    char note[StatusTextCapacity];
    WeakBackupsText(report.failed, report.failedNames, note, sizeof note);
    ShowSafeNote(note);
    char text[RetiredNamesCapacity + 200];
    snprintf(text, sizeof text,
             "%u %s could not be written again with the strong key and stay%s in the 1.0 format: %s.",
             (unsigned)report.failed, report.failed == 1 ? "backup" : "backups", report.failed == 1 ? "s" : "",
             report.failedNames[0] ? report.failedNames : "the folder could not be read");
    if (ui->showInfo)
        ui->showInfo(owner, text, ErrorCaption);
    else
        ui->showError(owner, text, ErrorCaption);
}
