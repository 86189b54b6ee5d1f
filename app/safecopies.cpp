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
#include "safe/idmerge.h"
#include "safe/passwordgen.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/sha256.h"
#include "safe/sharedsafe.h"
#include "safe/shareio.h"
#include "safe/threeway.h"
#include "app/safesave.h"

namespace {

const char MissingEntriesCaption[] = "Entries missing";
// NAME.kept-N.bak: entries of this desk's the user chose not to bring back.
const char KeptStem[] = ".kept";
// A note of a few file names.
const uint32_t NoteCapacity = 4 * PathBufferSize;
// The descriptions named in a question, at most.
const uint32_t NamedDescriptions = 5;

// Appends "; " and text to note, as much as fits.
void AddToNote(char* note, const char* text) {
    size_t used = strlen(note);
    snprintf(note + used, NoteCapacity - used, "%s%s", used ? "; " : "", text);
}

// The entries of the conflict copies beside the safe at path that open with
// the master password and were not named as refusing it, into out.
bool EntriesOfConflictCopies(const SafeApplication* app, const char* path, StringList& out) {
    StringList names;
    if (!FindConflictCopies(path, names)) return true;
    for (uint32_t i = 0; i < names.count; ++i) {
        char copyPath[PathBufferSize];
        StringList copy;
        if (FindEntryText(app->shared.toldCopies, names.items[i]) >= 0 ||
            !BesideSafe(path, names.items[i], copyPath) || !LoadSafeFile(copyPath, app->password, true, copy))
            continue;
        if (!out.AppendAll(copy)) return false;
    }
    return true;
}

// The merged conflict copies beside the safe at path beyond the newest
// MergedCopiesKept, once the safe holds what came in from them, removed.
void RemoveOlderMergedCopies(const char* path) {
    uint32_t kept = 0;
    for (uint32_t n = HighestMergedCopy(path); n >= 1; --n) {
        char copy[PathBufferSize];
        if (!MergedCopyPath(path, n, copy) || TheShareOps.fileMissing(copy)) continue;
        if (kept < MergedCopiesKept)
            ++kept;
        else
            TheFileOps.removeFile(copy, nullptr);
    }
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

// What the merge of the conflict copy name (kept as retired) did, added to
// note; an entry changed on both desks is named in a message too. own: the
// copy is this desk's own version, moved aside for the other's.
void TellMerge(SafeApplication* app, const char* name, const char* retired, bool own, const ThreeWayResult& merge,
               char* note) {
    uint32_t in = merge.cameIn.count, went = merge.wentAway.count, both = merge.bothKept.count;
    char text[NoteCapacity - 8];  // room for the note's "; " before it
    int n;
    if (in == 0 && both == 0)
        n = snprintf(text, sizeof text, "No entries came in from %s", name);
    else
        n = snprintf(text, sizeof text, "%u %s came in from %s", (unsigned)(in + both),
                     in + both == 1 ? "entry" : "entries", name);
    if (went > 0 && n > 0 && (size_t)n < sizeof text)
        n += snprintf(text + n, sizeof text - n, ", %u deleted or changed there went", (unsigned)went);
    char names[NamedDescriptions * (FieldBufferSize + 4) + 40] = "";
    if (both > 0) {
        DescribeEntries(merge.bothKept, names, sizeof names);
        if (n > 0 && (size_t)n < sizeof text)
            n += snprintf(text + n, sizeof text - n, ", changed on both desks and kept in both versions: %s",
                          names);
    }
    if (merge.noBase && n > 0 && (size_t)n < sizeof text)
        n += snprintf(text + n, sizeof text - n, ", all its entries kept: no version it was made on is known here");
    if (n > 0 && (size_t)n < sizeof text) snprintf(text + n, sizeof text - n, " (kept as %s)", retired);
    AddToNote(note, text);
    if (both > 0 && app->ui->showInfo) {
        char message[sizeof names + PathBufferSize + 200];
        snprintf(message, sizeof message, "%s %s changed here and on another desk.\r\nBoth versions are kept; %s %s.",
                 names, both == 1 ? "was" : "were", own ? "yours came back from" : "the other desk's came from",
                 name);
        app->ui->showInfo(app->ui->mainWindow(), message, app->FullTitle());
        SecureZero(message, sizeof message);
    }
    SecureZero(names, sizeof names);
    SecureZero(text, sizeof text);
}

}  // namespace

void EntryMark(const char* entry, char* out) {
    static uint8_t secret[32];
    static bool drawn = false;
    if (!drawn) {
        RandomSource source = SystemRandomSource();
        drawn = source.fill(source.context, secret, sizeof secret);
    }
    Sha256 hash;
    hash.Start();
    hash.Feed(secret, sizeof secret);
    hash.Feed(entry, strlen(entry));
    uint8_t digest[Sha256Size];
    hash.Finish(digest);
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < Sha256Size; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    out[2 * Sha256Size] = '\0';
}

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
        StringList copy, copyDeleted;
        SafeFormat copyFormat;
        copyFormat.deleted = &copyDeleted;
        bool held = false;
        if (!LoadSafeFile(copyPath, password, true, copy, nullptr, &copyFormat, &held)) {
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
        // Merged against the version both came from: the last one this desk
        // took in before the copy came. The copy may be this desk's own
        // version, moved aside by the client for the other's.
        SafeDigest copyDigest;
        bool own = DigestSafeFile(retired, &copyDigest) == SafeFilePresent && WroteBefore(copyDigest);
        // Kept beside the safe, so in its format.
        BringCopyToFormat(retired, password, shared.format);
        StringList noBase;
        ThreeWayResult merge;
        // Entries that carry ids and change times, with the records of
        // deleted ones, are matched by id; older layouts by their text.
        bool byIds = shared.format.strong && MergesByIds(copyFormat);
        const StringList& base = shared.baseKnown ? shared.base : noBase;
        if (byIds ? !MergeByIds(base, entries, copy, shared.deleted, copyDeleted, merge)
                  : !MergeThreeWays(base, entries, copy, merge))
            continue;
        MergeToList(merge.merged, name);
        TellMerge(this, name, LastPathComponent(retired), own, merge, note);
    }
    // Once the safe holds what came in, only the newest merged copies stay.
    if (LoggedIn() && shared.pending.count == 0) RemoveOlderMergedCopies(path);
    if (LoggedIn()) ShowSafeNote(note);
}

bool SafeApplication::KeepWhatALookLacks(const char* path, const StringList& known,
                                         const SafeDigest& knownDigest, const StringList& lacking, char* kept) {
    kept[0] = '\0';
    if (lacking.count == 0) return true;
    bool backupsHeld = false;
    bool withoutLock = false;
    bool keptIt = KeepVersionAsBackup(path, known, password, knownDigest, kept, &backupsHeld, &withoutLock,
                                      &shared.format);
    if (withoutLock) wentWithoutLock = true;
    return keptIt;
}

void SafeApplication::NoteSeenVersion(const SafeDigest& digest, bool written) {
    if (!digest.known) return;
    const uint32_t slots = sizeof shared.seen / sizeof shared.seen[0];
    shared.seen[shared.seenNext % slots] = digest;
    shared.seenWritten[shared.seenNext % slots] = written;
    ++shared.seenNext;
}

bool SafeApplication::SeenBefore(const SafeDigest& digest) const {
    for (const SafeDigest& seen : shared.seen)
        if (seen.known && SameDigest(seen, digest)) return true;
    return false;
}

bool SafeApplication::WroteBefore(const SafeDigest& digest) const {
    const uint32_t slots = sizeof shared.seen / sizeof shared.seen[0];
    for (uint32_t i = 0; i < slots; ++i)
        if (shared.seenWritten[i] && shared.seen[i].known && SameDigest(shared.seen[i], digest)) return true;
    return false;
}

bool SafeApplication::CopiesWaiting() const {
    char path[PathBufferSize];
    SafePathFor(userName, path);
    StringList names;
    if (!FindConflictCopies(path, names)) return false;
    for (uint32_t i = 0; i < names.count; ++i)
        if (FindEntryText(shared.toldCopies, names.items[i]) < 0) return true;
    return false;
}

bool SafeApplication::TakeAsBase(const StringList& version) {
    // A copy waiting was made on the base as it is, or before: a newer base
    // would take what the copy never had for its deletes.
    if (CopiesWaiting()) return true;
    shared.base.Truncate(0);
    shared.baseKnown = shared.base.AppendAll(version);
    if (shared.baseKnown) KeepBase();
    return shared.baseKnown;
}

namespace {

const char BaseSuffix[] = ".base";

bool KeptBasePath(const SessionUi* ui, const char* user, char* out) {
    if (!ui->deskFolder || !ui->deskFolder(out, PathBufferSize)) return false;
    size_t n = strlen(out);
    return n + strlen(user) + sizeof BaseSuffix <= PathBufferSize &&
           snprintf(out + n, PathBufferSize - n, "%s%s", user, BaseSuffix) > 0;
}

}  // namespace

bool SafeApplication::KeepBase() {
    char path[PathBufferSize];
    if (!shared.baseKnown || !KeptBasePath(ui, userName, path)) return false;
    return SaveSafeFile(path, shared.base, password, &shared.format);
}

bool SafeApplication::TakeKeptBase() {
    char path[PathBufferSize];
    shared.base.Truncate(0);
    shared.baseKnown = KeptBasePath(ui, userName, path) && !TheShareOps.fileMissing(path) &&
                       LoadSafeFile(path, password, true, shared.base);
    if (!shared.baseKnown) shared.base.Truncate(0);
    return shared.baseKnown;
}

bool SafeApplication::MergeToList(const StringList& target, const char* undoName) {
    StringList added, removed, previous;
    if (!EntriesLacking(target, entries, added) || !EntriesLacking(entries, target, removed)) return false;
    if (added.count == 0 && removed.count == 0) return false;
    if (!previous.AppendAll(entries)) return false;
    StringList next;
    if (!next.AppendAll(target)) return false;
    if (undoName) {
        shared.lastMerge.Clear();
        snprintf(shared.lastMergeName, sizeof shared.lastMergeName, "%s", undoName);
    }
    for (int step = 0; step < 2; ++step) {
        const StringList& texts = step == 0 ? removed : added;
        if (texts.count == 0) continue;
        SafeChange* change = step == 0 ? NewDeleteChange(texts) : NewAddManyChange(texts);
        if (!change) return false;
        SafeChange* forUndo = undoName ? CopyChange(*change) : nullptr;
        if (forUndo) shared.lastMerge.Push(forUndo);
        RecordMerge(change);
    }
    entries.Exchange(next);
    ShowUndoState();
    RebuildKeepingView(ui, previous);
    SaveChange(ui->mainWindow());
    return true;
}

bool SafeApplication::DropWhatWentOnPurpose(StringList& lacking, const StringList& now) {
    StringList meant;
    if (!LackingByIds(lacking, now, shared.deleted, meant)) return false;
    lacking.Exchange(meant);
    return true;
}

bool SafeApplication::MadeHereAmong(const StringList& lacking, StringList& mine) {
    mine.Truncate(0);
    // Those of the missing entries that this desk made, less those that a
    // conflict copy beside the safe brings in right after.
    TextTally here;
    if (!here.Build(shared.madeHere)) return false;
    StringList made, copies;
    for (uint32_t i = 0; i < lacking.count; ++i) {
        char mark[EntryMarkSize];
        EntryMark(lacking.items[i], mark);
        if (here.Take(mark) && !made.Append(lacking.items[i])) return false;
    }
    if (made.count == 0) return true;
    char path[PathBufferSize];
    SafePathFor(userName, path);
    return EntriesOfConflictCopies(this, path, copies) && EntriesLacking(made, copies, mine);
}

void SafeApplication::OfferBackWhatALookLacked(const char* kept, const StringList& mine, const StringList& known,
                                               bool putBack) {
    if (!LoggedIn()) return;
    char path[PathBufferSize], held[PathBufferSize];
    SafePathFor(userName, path);
    strcpy(held, kept);
    SafeDigest keptDigest;
    bool digested = kept[0] != '\0' && DigestSafeFile(kept, &keptDigest) == SafeFilePresent;
    char note[NoteCapacity] = "";
    if (mine.count > 0) {
        // Kept in a file of their own while the user decides, and after a No:
        // no save rotates it away.
        char keptMine[PathBufferSize];
        bool keptThem = FreeCompanionPath(path, KeptStem, true, keptMine) &&
                        SaveSafeFile(keptMine, known, password, &shared.format);
        if (keptThem) TheFileOps.copyAccess(path, keptMine);
        char names[NamedDescriptions * (FieldBufferSize + 4) + 40];
        DescribeEntries(mine, names, sizeof names);
        bool one = mine.count == 1;
        char question[sizeof names + 2 * PathBufferSize + 300];
        int n = snprintf(question, sizeof question,
                         "The safe as it is now lacks %u %s that you added or changed here: %s.\r\n%s\r\n",
                         (unsigned)mine.count, one ? "entry" : "entries", names,
                         putBack ? "An older version of the safe was put back in its place."
                         : one   ? "Another desk deleted it, or put its version in place of yours."
                                 : "Another desk deleted them, or put its version in place of yours.");
        if (keptThem && n > 0 && (size_t)n < sizeof question)
            snprintf(question + n, sizeof question - n, "If not brought back, %s kept in %s.\r\n",
                     one ? "it is" : "they are", LastPathComponent(keptMine));
        n = (int)strlen(question);
        snprintf(question + n, sizeof question - n, "\r\nBring %s back?", one ? "it" : "them");
        bool back = ui->askYesNo(ui->mainWindow(), question, MissingEntriesCaption);
        SecureZero(names, sizeof names);
        SecureZero(question, sizeof question);
        if (!LoggedIn()) return;
        if (back) {
            StringList target;
            if (target.AppendAll(entries) && target.AppendAll(mine))
                MergeToList(target, mine.count == 1 ? "the entry brought back" : "the entries brought back");
            // Saved: the entries are in the safe, and their file is not needed.
            if (keptThem && shared.pending.count == 0) TheFileOps.removeFile(keptMine, nullptr);
            // That save moved the backups on: the name is the one that holds it now.
            if (digested) FindBackupHolding(path, keptDigest, held);
        } else if (keptThem) {
            snprintf(note, sizeof note, "Your entries the safe lacks are kept in %s", LastPathComponent(keptMine));
        }
    }
    if (note[0] == '\0' && held[0] != '\0')
        snprintf(note, sizeof note, "The version before is kept as %s", LastPathComponent(held));
    ShowSafeNote(note);
}
