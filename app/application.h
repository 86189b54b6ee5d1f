// The application object: product identity, settings, log-in state, entries
// and the handles of the main window. One per process, reached by TheApp.
// This header is portable: window handles are only declared here.
#pragma once
#include <stdint.h>
#include "safe/entryfields.h"
#include "safe/passwordrefusal.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/sharedsafe.h"
#include "safe/stringlist.h"
#include "settings/settingsstore.h"

struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;

struct SessionUi;

// What a log-in keeps of a safe that others may change too; emptied at
// log-out, but for what this desk made and saw (madeHere, seen), which the
// same user's next log-in takes on. docs/sharing.md tells how the save and
// the look use it.
struct SharedSafeState {
    // The digest of the bytes the safe held when last loaded or written.
    SafeDigest known;
    // The user's changes that no save has written yet, oldest first.
    ChangeList pending;
    // The user's changes of this log-in that Undo can take back, each as it
    // was made, newest last; and the changes Undo took back that Redo can
    // make again, until the next new change. An entry may be empty: its
    // change turned out to change nothing.
    ChangeList undo;
    ChangeList redo;
    uint32_t lastSerial = 0;  // of the newest change given one
    // A safe that did not open with the master password: its digest, since
    // when it has held those bytes, and whether the user has been told.
    PasswordRefusal refusal;
    // The changes made to the entries since the version whose digest is
    // known was read or written, each as it was made to them, oldest first:
    // that version is the entries with these taken back. Kept instead of a
    // copy of that version, so that a change costs no copy of the safe.
    ChangeList sinceKnown;
    // The marks (EntryMark) of the entries added, or edited to, on this
    // desk by deskUser, kept over a log-out and in again of that user, so
    // that a version put back after it still asks about them; marks, not
    // entries, so that nothing of the safe stays in memory after a log-out.
    StringList madeHere;
    char deskUser[64] = "";
    // The version this desk last took in from elsewhere (at log-in or by a
    // look), as read: the base of its own changes for a merge. It does not
    // move on while conflict copies wait beside the safe, which were made
    // on it or before it; baseKnown is false when none can be trusted (a
    // log-in that found copies made while nobody here was logged in).
    StringList base;
    bool baseKnown = false;
    // Conflict copies that did not open with the master password, named
    // once and left alone.
    StringList toldCopies;
    // The format the safe was loaded in and is written in, with the key's
    // parameters; the key itself is kept by safe/strongkey.h. Its deleted
    // points at deleted while logged in.
    SafeFormat format;
    // The digests of the versions this desk read or wrote for deskUser,
    // the newest at seenNext - 1, and which of them it wrote: one found
    // again is an older version put back, or this desk's own beside it.
    SafeDigest seen[16];
    bool seenWritten[16] = {};
    uint32_t seenNext = 0;
    // The last merge of another version, as made, which "Undo Merge" takes
    // back until the user's next change, and what it merged.
    ChangeList lastMerge;
    char lastMergeName[260] = "";
    // The ids and times of entries deleted from a strong safe: those of the
    // safe as loaded and every version a look or save read since (a union),
    // and this desk's deletions; a save writes those of the last 90 days.
    StringList deleted;
};

// A mark of an entry's whole text that tells it again without holding it:
// its SHA-256 under a secret of this run, in hex; out has EntryMarkSize bytes.
const uint32_t EntryMarkSize = 65;
void EntryMark(const char* entry, char* out);

// A save of the entries (SafeApplication::CommitSafe): the safe of name
// under pass. With showRebased, a list that changed on the way (the safe
// was changed elsewhere) is shown again keeping its selection, and what the
// save found there is told. With format, the safe is written in that
// format (its salt goes with pass), which becomes the log-in's.
struct SaveOrder {
    const char* name;
    const char* pass;
    bool showRebased = false;
    const SafeFormat* format = nullptr;
};

// What a save came to, beside its result.
struct SaveReport {
    // The save was made on another version than the one this desk knew.
    bool rebased = false;
    // Descriptions of edits whose entry was gone there, added as new ones.
    StringList lostEdits;
    // Saved and rebased: the entries an Undo or Redo left as it found them.
    StringList leftAlone;
};

// A version of the safe as a load found it.
struct FoundVersion {
    StringList entries;
    SafeDigest digest;
    SafeFormat format;
    // Entries left out for a field over the limit, and the copy that holds them.
    uint32_t dropped = 0;
    char droppedKept[PathBufferSize] = "";
    // Set when taken in: a 1.0 file in the place of the strong safe, which
    // did not make the format.
    bool weakInPlace = false;
};

// Whose entries the list holds: nobody's, the logged-in user's, or none
// while the user is locked out (see Lock).
enum SessionState {
    SessionLoggedOut,
    SessionLoggedIn,
    SessionLocked,
};

// What a look at the safe for changes made elsewhere came to.
enum ElsewhereCheck {
    ElsewhereNothing,    // nothing to show
    ElsewhereReloaded,   // the list shows the safe as it is now
    ElsewhereAgainSoon,  // it could not be decided now: look again shortly
    ElsewhereLoggedOut,  // another master password: the user was told and logged out
};

class Application {
public:
    Application();
    virtual ~Application();

    virtual const char* MakerName() const = 0;
    virtual const char* WebAddress() const = 0;
    virtual const char* ProductName() const = 0;
    virtual const char* VersionText() const = 0;
    virtual const char* MajorVersion() const = 0;
    virtual const char* FullTitle() const = 0;

    void SetInstance(HINSTANCE handle);
    HINSTANCE GetInstance() const { return instance; }

    SettingsStore settings;
    HINSTANCE instance;
};

class SafeApplication : public Application {
public:
    SafeApplication();
    ~SafeApplication() override;

    const char* MakerName() const override { return "Nimbrook"; }
    const char* WebAddress() const override { return "www.nimbrook.example"; }
    const char* ProductName() const override { return "Nimbrook Hushcabinet"; }
    const char* VersionText() const override { return "1.0"; }
    const char* MajorVersion() const override { return "1"; }
    const char* FullTitle() const override { return "Nimbrook Hushcabinet 1.0"; }

    // Start-up and the main window (app/). Initialize decides first whether
    // this start runs at all (one copy per session) and only then reads the
    // settings; false when another copy runs instead.
    bool Initialize(HINSTANCE handle);
    void Run();
    // Each setting of settings/settingstable.h into its field, as
    // Initialize does once this copy runs.
    void ReadSettings();
    // "Last_Username", "Last_Sort", "Store_On_Taskbar_Only" and the later
    // settings, as at exit.
    void WriteExitSettings();
    // The settings of the Options dialog alone, written the same way.
    void WriteOptionSettings();

    // Writes `entries` as the safe of name under pass (app/safesave.cpp), in
    // format when it is given.
    bool SaveSafe(const char* name, const char* pass, const SafeFormat* format = nullptr);

    // Log-in state and entry operations (app/session.cpp).
    bool LoggedIn() const { return state == SessionLoggedIn; }
    bool Locked() const { return state == SessionLocked; }
    // The entries hold changes that no save has written yet.
    bool HasUnsavedChanges() const { return shared.pending.count > 0; }
    // The one way the state changes; the entries a lock kept go with it.
    void SetSessionState(SessionState next);
    // why, when not null, receives how the load of the safe ended.
    bool LogIn(const char* name, const char* pass, SharedLoadResult* why = nullptr);
    // Does nothing while nobody is logged in. False when the user stays
    // logged in: the save failed with changes unsaved and the user chose to
    // keep them.
    bool LogOut();
    // Creates the user or, while one is logged in, changes the master
    // password; messages are owned by owner. True when the safe was written
    // under the new password and its user is logged in; otherwise the
    // reason has been shown.
    bool SetPassword(HWND owner, const char* name, const char* pass);
    bool LogOutOver(HWND owner);  // LogOut with its question owned by owner
    // The idle, lock, sleep and hide log-outs: as LogOut, but changes that
    // cannot be saved lock instead (Lock), unasked; always true.
    bool LogOutUnattended();
    // Locked: nobody is logged in and the list is empty, while the entries
    // with their unsaved changes wait in lockedEntries, with the master
    // password, for RetryLockedSave or for the same user's log-in (LogIn
    // with that master password brings them back). A log-out by hand
    // (LogOut) asks before it loses them, as ever.
    void Lock();
    // Tries the save a lock waits for once; true when it was written and the
    // lock has become a log-out.
    bool RetryLockedSave();
    // Told once, after the lock: why the user was locked out.
    void ReportLocked(HWND owner);
    void EndLogIn();  // empties the entries and the password, updates the menu
    // Writes the entries after a change (app/safesave.cpp); a failure is
    // reported over owner and the change stays pending. leftAlone, when
    // not null, names the entries an Undo or Redo just left as it found
    // them; a save that finds the safe changed elsewhere names them anew.
    // They are told. Like every save and look, it may wait for the safe, and
    // while it waits the window answers: see "Waits" below.
    void SaveChange(HWND owner, StringList* leftAlone = nullptr);
    // A change just made on entries: remembered for the next save and for
    // Undo (which takes the change); what Redo could make again is dropped
    // (app/undo.cpp).
    void RecordChange(SafeChange* change);
    // A change the program made to bring another version's entries in (a
    // merge) or back: saved like the user's, but not the user's to undo.
    void RecordMerge(SafeChange* change);
    // The list becomes target, its differences recorded as merges (see
    // RecordMerge), shown and saved at once; false when nothing changed or
    // memory ran out.
    // With undoName, the merge can be taken back by "Undo Merge of undoName"
    // until the user's next change.
    bool MergeToList(const StringList& target, const char* undoName = nullptr);
    // Takes back the last merge, as a merge of its own on the safe as it is
    // now (entries changed elsewhere since are left as they are), saved;
    // messages are owned by owner (app/undo.cpp).
    void UndoLastMerge(HWND owner);
    // The digest of a version read or written here, and whether one was.
    void NoteSeenVersion(const SafeDigest& digest, bool written = false);
    bool SeenBefore(const SafeDigest& digest) const;
    bool WroteBefore(const SafeDigest& digest) const;
    // The base becomes version, unless conflict copies wait to be merged.
    bool TakeAsBase(const StringList& version);
    // Whether conflict copies that open, or may, wait beside the safe.
    bool CopiesWaiting() const;
    // The base kept over a restart, as NAME.base in the desk's own folder
    // (SessionUi::deskFolder), in the safe's format under its master
    // password; written whenever it moves on, read by a log-in that finds
    // copies waiting. False when it could not be.
    bool KeepBase();
    bool TakeKeptBase();
    // Of lacking, the entries a look or a save found missing, those made on
    // this desk that no conflict copy beside the safe brings in, into mine:
    // the user's to decide. False when memory ran out.
    bool MadeHereAmong(const StringList& lacking, StringList& mine);
    // In a strong safe of layout 2: lacking less the entries that now
    // (the version found) or the records of deleted entries show were
    // edited or deleted elsewhere after their change (safe/idmerge.h).
    bool DropWhatWentOnPurpose(StringList& lacking, const StringList& now);
    // The Undo and Redo items name what they would take back (app/undo.cpp).
    void ShowUndoState();
    // Into three buffers of FieldBufferSize bytes, each field whole.
    bool GetEntryFields(uint32_t index, char* description, char* user, char* pass);
    bool AddEntry(const char* description, const char* user, const char* pass);
    // Whole entry texts added at once, as one change (one Undo).
    bool AddEntries(const StringList& added);
    bool ReplaceEntry(uint32_t index, const char* description, const char* user, const char* pass);
    // The same on every field the user sees (safe/entryfields.h); a 1.0
    // safe keeps the first three.
    bool GetEntryFields(uint32_t index, EntryFields* fields);
    // A new entry's text in the logged-in safe's layout, on the heap for the
    // caller; null when memory runs out or a field cannot be stored.
    // A strong safe's entry has seven fields: a new one gets a new id and
    // the time now, an edit keeps its id and takes the time now.
    char* NewEntryText(const EntryFields& fields);
    // Whether the logged-in safe's entries have seven fields (a strong safe).
    bool FullEntries() const;
    // An entry the same to the user as one there (SameShownFields) is no
    // new one.
    bool AddEntry(const EntryFields& fields);
    bool ReplaceEntry(uint32_t index, const EntryFields& fields);
    void DeleteSelectedEntries(HWND owner);

    // A safe that others change too. docs/sharing.md tells the whole.
    //
    // Waits: a save or a look may wait for another copy's lock or for a file
    // another program holds (safe/safelock.h). In the program that wait
    // runs the message loop (app/safewait.h), so the window procedure can
    // run inside CommitSafe, SaveChange, CheckSafeElsewhere, LogIn and
    // LogOut: a caller must expect any message meanwhile. Commands that
    // would start another save or look are kept and carried out once the
    // wait is over (DeferWhileSafeWaits), never inside it.
    //
    // The save (app/safesave.cpp): writes the entries as order says (for the
    // logged-in user's own safe, made on the safe as it is now); what it
    // came to goes to report when not null.
    CommitResult CommitSafe(const SaveOrder& order, SaveReport* report = nullptr);
    // The entries of the version this desk knew that a save made on another
    // version lacks (see app/safesave.cpp).
    bool LackingSinceKnown(const StringList& previous, StringList& lacking, StringList& knownBefore);
    // Writes the logged-in user's safe again in the strong format or back in
    // the 1.0 format, after pass was checked against the master password;
    // messages are owned by owner (app/strongkeysession.cpp). True when the
    // safe is now in that format.
    bool SetStrongKey(HWND owner, bool strong, const char* pass);
    // After the safe was written strong: every kept backup in the 1.0
    // format is written again with the strong key; those that could not be
    // are named in the status bar and in a message.
    void WriteBackupsStrong(HWND owner, const SafeFormat& format);
    // A desk that has seen a user's safe strong (in this run, or recorded on
    // this machine) never takes a 1.0 file in its place as the format: the
    // user is told once and the safe is saved strong again. Only Strong
    // Key, unchecked, takes the record back (app/strongkeysession.cpp).
    bool SeenStrong(const char* user);
    void NoteStrong(const char* user, bool strong);
    void TellWeakInPlace(HWND owner);
    // The safe saved at once in the log-in's strong format, after a 1.0
    // file was found in its place.
    void SaveStrongAgain(HWND owner);
    StringList strongSeen;  // the users whose safes this run saw strong
    // The look (app/safelook.cpp): whether someone else changed the safe,
    // and what they did, shown; changes that no save could write yet are
    // tried again first.
    ElsewhereCheck CheckSafeElsewhere();
    // Its steps: the pending changes saved; another version loaded and
    // taken in.
    ElsewhereCheck SavePendingAtLook();
    ElsewhereCheck ReloadAtLook(const SafeDigest& now);
    // The logged-in user's safe loaded under pass into found (seen as in
    // LoadSharedSafe).
    SharedLoadResult LoadVersion(const char* pass, const SafeDigest* seen, FoundVersion& found);
    // found becomes the list: the changes no save could write yet are made
    // on it, it becomes the version known, in its format, and is shown;
    // newPassword, when not null, becomes the master password. found.entries
    // then holds the list as it was. False when memory ran out: nothing
    // changed then.
    bool TakeInVersion(FoundVersion& found, const char* newPassword = nullptr);
    // The copies of the safe kept beside it, told (app/safecopies.cpp).
    // Entries a load or a rebase left out, and the copy that holds them.
    void TellDroppedEntries(uint32_t dropped, const char* kept);
    // Before a look or a save shows the safe as it is now: when it lacks
    // entries (lacking) of known, the version this desk knew (whose bytes
    // had knownDigest), that version is kept as a backup, whose path kept
    // receives, and mine receives those of the missing entries made on this
    // desk. False when it could not be kept.
    bool KeepWhatALookLacks(const char* path, const StringList& known, const SafeDigest& knownDigest,
                            const StringList& lacking, char* kept);
    // After the look: names the backup and asks whether mine (entries of
    // this desk's that the safe lacks, see MadeHereAmong) come back; known
    // is the version this desk knew, kept as NAME.kept-N.bak while the user
    // decides, and after a No. putBack says the safe is an older version put
    // back, and not another desk's.
    void OfferBackWhatALookLacked(const char* kept, const StringList& mine, const StringList& known, bool putBack);
    void ShowSafeNote(const char* text);
    // The backups could not be moved on by a save; the replaced version went
    // to aside (empty: it could not be kept).
    void TellBackupsHeld(const char* aside);
    // The conflict copies a sync client left beside the safe
    // (app/safecopies.cpp): each that opens with the master password is set
    // aside as NAME.conflict-N.bak and the entries of it that the list lacks
    // are added as one change, saved; one that does not open is named once.
    // The status bar says what came in from which file.
    void MergeConflictCopies();
    // Undo and Redo (app/undo.cpp). Takes back the user's last change of
    // this log-in, as a change of its own on the safe as it is now, saved
    // at once; an entry changed or deleted elsewhere since is left as it
    // is, and the user is told. Messages are owned by owner.
    void UndoLastChange(HWND owner);
    // Makes again the change the last Undo took back, by the same rules.
    void RedoLastChange(HWND owner);
    void TakeBackNewest(HWND owner, bool undo);  // the work of both
    // What the changes made on a safe as it was found came to: what Undo and
    // Redo keep of each follows what was made.
    void RenewUndoRecords(const ChangeList& made);
    // The entries a save fitted to another layout, as they were (from) and
    // as they were written (to): the texts Undo and Redo keep, and those
    // of madeHere, fitted the same way.
    void FitRecordsLikeEntries(const StringList& from, const StringList& to, bool strong);
    void FitMarksLikeEntries(const StringList& from, const StringList& to);
    // The safe changed elsewhere under another master password (a whole
    // record that held still): the user may log in again with it, and the
    // unsaved changes are made on the safe as it is now; otherwise they are
    // kept in a backup under this log-in's master password and the user is
    // logged out.
    ElsewhereCheck OnOtherMasterPassword();
    // Before a log-out with changes no save could write: the entries on
    // screen go to a backup under this log-in's master password, told over
    // owner after lead; false when none could be written.
    bool KeepUnsavedForLogOut(HWND owner, const char* lead);
    // A refusal of the master password met by a look or a save: timed in
    // shared.refusal, and OnOtherMasterPassword once JudgeRefusalAt says so.
    ElsewhereCheck TimeRefusal(const SafeDigest& refused);

    // The entry list (ui/).
    bool RefreshList();
    // RefreshList keeping the selected and the focused entries (by their
    // text, where they are still there) and the scroll position; previous
    // holds the entries the rows were made from.
    bool ReloadList(const StringList& previous);
    // One change of the entries shown on its own rows, the other rows left
    // as they are: the entry appended at index, the entry at index with its
    // new text, or the entries whose flag in removed (count flags, by their
    // index before the removal) was set. No row is selected afterwards.
    // False when the list could not follow: it is to be rebuilt then.
    bool ShowAddedEntry(uint32_t index);
    bool ShowReplacedEntry(uint32_t index);
    bool ShowRemovedEntries(const bool* removed, uint32_t count);
    int SortByColumn(int column);
    void MaskPasswords();
    void SelectAllRows();

    char userName[30];
    char password[FieldBufferSize];
    int32_t sortMode;
    int32_t taskbarOnly;
    int32_t runAtStartup;
    // Minutes without input before the idle log-out, 0 for never
    // ("Idle_Minutes"), and the value "Log Out When Idle" turns back on.
    int32_t idleMinutes;
    int32_t idleMinutesWhenOn;
    // "Log Out When Hidden" ("Logout_On_Hide"): hiding or minimizing the
    // main window logs out.
    int32_t logOutWhenHidden;
    int32_t startedAtLogOn;  // started by the startup shortcut's argument
    // 1 while Ctrl+Alt+A is to type ("Global_Hotkey"), 0 when turned off.
    int32_t typingHotkey;
    // Seconds a copy stays on the clipboard ("Clipboard_Seconds").
    int32_t clipboardSeconds;
    // 1 while selected rows show their passwords ("Show_Selected_Passwords");
    // 0 keeps every row masked.
    int32_t showSelectedPasswords;
    // 1 while "I am a new user" makes a strong safe ("New_Users_Strong",
    // "Give New Users a Strong Key"); 0, as it starts, a 1.0 one.
    int32_t newUsersStrong;
    // 1 when the one-copy rule gave the run to another copy: this start read
    // no settings and writes none.
    int32_t otherCopyRuns;
    StringList entries;
    HWND mainWindow;
    HWND listPane;
    HWND listView;
    HWND activePane;
    // The session's state, and while locked (see Lock) the entries that
    // wait meanwhile; empty in the other states.
    SessionState state;
    StringList lockedEntries;
    SharedSafeState shared;
    // Set once a load or a save of the safe went on without its lock (the
    // lock file refused writing); the status bar tells it once.
    bool wentWithoutLock = false;
    // The entry the last add or edit left, for the focus afterwards.
    uint32_t lastChangedEntry;

    // How the log-in state reaches the windows; the Win32 table in the
    // program, a recording one in tests.
    const SessionUi* ui;
};

SafeApplication* TheApp();
