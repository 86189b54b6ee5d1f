// What a log-in does with the copies of its safe beside it: the conflict
// copies a sync client leaves are merged in and set aside, a look that would
// show a safe lacking entries of the version this desk knew keeps that
// version as a backup first, and every message names the file that holds
// what the list does not. The windows are reached only through `ui`.
#include <stdio.h>
#include <string.h>
#include "app/application.h"
#include "app/sessionui.h"
#include "res/captions.h"
#include "safe/backups.h"
#include "safe/conflictcopy.h"
#include "safe/entrysets.h"
#include "safe/fileio.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/sharedsafe.h"

namespace {

const char MissingEntriesCaption[] = "Entries missing";
// A note of a few file names.
const uint32_t NoteCapacity = 4 * PathBufferSize;
// The descriptions named in a question, at most.
const uint32_t NamedDescriptions = 5;

// Appends "; " and text to note, as much as fits.
void AddToNote(char* note, const char* text) {
    size_t used = strlen(note);
    snprintf(note + used, NoteCapacity - used, "%s%s", used ? "; " : "", text);
}

// Adds the entries as one change of the user's, shown and saved at once.
void AddAsOneChange(SafeApplication* app, const StringList& added) {
    StringList previous;
    if (!previous.AppendAll(app->entries)) return;
    SafeChange* change = NewAddManyChange(added);
    if (!change) return;
    if (!app->entries.AppendAll(added)) {
        FreeChange(change);
        return;
    }
    app->RecordChange(change);
    RebuildKeepingView(app->ui, previous);
    app->SaveChange(app->ui->mainWindow());
}

// "Bank", "Mail" and 3 more: the descriptions of entries, into out.
void DescribeEntries(const StringList& entries, char* out, size_t capacity) {
    out[0] = '\0';
    for (uint32_t i = 0; i < entries.count && i < NamedDescriptions; ++i) {
        const char* entry = entries.items[i];
        const char* tab = strchr(entry, '\t');
        int n = tab ? (int)(tab - entry) : (int)strlen(entry);
        size_t used = strlen(out);
        snprintf(out + used, capacity - used, "%s\"%.*s\"", i ? ", " : "", n, entry);
    }
    if (entries.count > NamedDescriptions) {
        size_t used = strlen(out);
        snprintf(out + used, capacity - used, " and %u more", (unsigned)(entries.count - NamedDescriptions));
    }
}

}  // namespace

void SafeApplication::ShowSafeNote(const char* text) {
    if (text[0] != '\0' && ui->showSafeNote) ui->showSafeNote(text);
}

void SafeApplication::TellDroppedEntries(uint32_t dropped, const char* kept) {
    char text[2 * PathBufferSize + 200];
    bool named = kept && kept[0] != '\0';
    snprintf(text, sizeof text,
             "%u %s of this safe cannot be shown and will not be kept: a field is longer than "
             "%u characters.%s%s%s",
             (unsigned)dropped, dropped == 1 ? "entry" : "entries", (unsigned)MaxFieldLength,
             named ? "\r\nThe safe as it was is kept as " : "", named ? LastPathComponent(kept) : "",
             named ? "." : "");
    ui->showError(ui->mainWindow(), text, ErrorCaption);
}

void SafeApplication::TellBackupsHeld(const char* aside) {
    char note[NoteCapacity];
    if (aside[0] != '\0')
        snprintf(note, sizeof note,
                 "The backups could not be moved on; the version replaced is kept as %s",
                 LastPathComponent(aside));
    else
        snprintf(note, sizeof note, "The backups could not be moved on; the version replaced is not kept");
    ShowSafeNote(note);
}

void SafeApplication::MergeConflictCopies() {
    if (!LoggedIn()) return;
    char path[PathBufferSize];
    SafePathFor(userName, path);
    // Looked for first: most looks find none, and the folder's names cost
    // less than the safe's digest.
    StringList names;
    if (!FindConflictCopies(path, names) || names.count == 0) return;
    // Only into a list that shows the safe as it is now, as a look leaves
    // it: what the safe lacks is judged by it. A sync client may have moved
    // the safe aside for a moment to put another version in its place.
    SafeDigest now;
    if (DigestSafeFile(path, &now) != SafeFilePresent || !SameDigest(now, shared.known)) return;
    char note[NoteCapacity] = "";
    for (uint32_t i = 0; i < names.count && LoggedIn(); ++i) {
        const char* name = names.items[i];
        char copyPath[PathBufferSize];
        if (FindEntryText(shared.toldCopies, name) >= 0 || !BesideSafe(path, name, copyPath)) continue;
        StringList copy;
        bool held = false;
        if (!LoadSafeFile(copyPath, password, true, copy, nullptr, nullptr, &held)) {
            // Held by its sync client for the moment: the next look.
            if (held) continue;
            shared.toldCopies.Append(name);
            char text[PathBufferSize + 80];
            snprintf(text, sizeof text, "%s does not open with your master password and is left alone", name);
            AddToNote(note, text);
            continue;
        }
        // Set aside before its entries come in, so that no other desk of
        // this folder merges it too; what it held stays in that file.
        char retired[PathBufferSize];
        if (!RetireConflictCopy(path, copyPath, retired)) continue;
        // Kept beside the safe, so in its format.
        BringCopyToFormat(retired, password, shared.format);
        StringList added;
        if (!EntriesLacking(copy, entries, added)) added.Truncate(0);
        if (added.count > 0) AddAsOneChange(this, added);
        char text[2 * PathBufferSize + 80];
        if (added.count == 0)
            snprintf(text, sizeof text, "No entries came in from %s (kept as %s)", name, LastPathComponent(retired));
        else
            snprintf(text, sizeof text, "%u %s came in from %s (kept as %s)", (unsigned)added.count,
                     added.count == 1 ? "entry" : "entries", name, LastPathComponent(retired));
        AddToNote(note, text);
    }
    if (LoggedIn()) ShowSafeNote(note);
}

bool SafeApplication::KeepWhatALookLacks(const char* path, const StringList& known,
                                         const SafeDigest& knownDigest, const StringList& lacking, char* kept,
                                         StringList& mine) {
    kept[0] = '\0';
    mine.Truncate(0);
    if (lacking.count == 0) return true;
    bool backupsHeld = false;
    bool withoutLock = false;
    bool keptIt = KeepVersionAsBackup(path, known, password, knownDigest, kept, &backupsHeld, &withoutLock,
                                      &shared.format);
    if (withoutLock) wentWithoutLock = true;
    if (!keptIt) return false;
    // Those of the missing entries that this desk made, less those that a
    // conflict copy beside the safe brings in right after.
    TextTally here;
    if (!here.Build(shared.madeHere)) return false;
    StringList made, copies;
    for (uint32_t i = 0; i < lacking.count; ++i)
        if (here.Take(lacking.items[i]) && !made.Append(lacking.items[i])) return false;
    if (made.count == 0) return true;
    StringList names;
    if (FindConflictCopies(path, names)) {
        for (uint32_t i = 0; i < names.count; ++i) {
            char copyPath[PathBufferSize];
            StringList copy;
            if (FindEntryText(shared.toldCopies, names.items[i]) >= 0 ||
                !BesideSafe(path, names.items[i], copyPath) || !LoadSafeFile(copyPath, password, true, copy))
                continue;
            copies.AppendAll(copy);
        }
    }
    return EntriesLacking(made, copies, mine);
}

void SafeApplication::OfferBackWhatALookLacked(const char* kept, const StringList& mine) {
    if (kept[0] == '\0' || !LoggedIn()) return;
    char path[PathBufferSize], held[PathBufferSize];
    SafePathFor(userName, path);
    strcpy(held, kept);
    SafeDigest keptDigest;
    bool digested = DigestSafeFile(kept, &keptDigest) == SafeFilePresent;
    if (mine.count > 0) {
        char names[NamedDescriptions * (FieldBufferSize + 4) + 40];
        DescribeEntries(mine, names, sizeof names);
        char question[sizeof names + 2 * PathBufferSize + 200];
        snprintf(question, sizeof question,
                 "The safe as it is now lacks %u %s that you added or changed here: %s.\r\n"
                 "The version before is kept as %s.\r\n\r\nBring %s back?",
                 (unsigned)mine.count, mine.count == 1 ? "entry" : "entries", names, LastPathComponent(kept),
                 mine.count == 1 ? "it" : "them");
        bool back = ui->askYesNo(ui->mainWindow(), question, MissingEntriesCaption);
        SecureZero(names, sizeof names);
        if (back && LoggedIn()) AddAsOneChange(this, mine);
        // That save moved the backups on: the name is the one that holds it now.
        if (back && digested) FindBackupHolding(path, keptDigest, held);
    }
    if (!LoggedIn()) return;
    char note[NoteCapacity];
    snprintf(note, sizeof note, "The version before is kept as %s", LastPathComponent(held));
    ShowSafeNote(note);
}
