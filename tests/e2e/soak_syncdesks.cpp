// A soak of one safe on two computers through a sync client, run by
// scripts/soak.sh (not by ctest). Each desk (a Wine session of its own,
// started by tests/e2e/twodesks.sh) runs the program from its own folder, and
// desk A runs the stand-in sync client between the two folders: offline for a
// few seconds every minute (so that both sides change and conflict copies
// come), an older version put back every few minutes. On each desk a
// simulated user adds, edits, deletes, undoes, logs out and in, now and then
// is killed in the middle of a save and starts again, and answers every
// question the program asks. Each desk writes what its user did to a log;
// the logs of both make a model of what the safe should hold. At the end,
// once the client has carried everything and the desks have settled, desk A
// compares the safe with the model and prints "name: value" lines. The
// figures are the result: the run fails only when it could not run.
//   SOAK_MINUTES  how long the users work (default 2)
//   SOAK_SEED     the seed of the users' choices (default: from the clock)
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/driver_sharing.h"
#include "tests/e2e/driver_syncclient.h"
#include "tests/e2e/hushcabinet.h"

namespace {

const char User[] = "alice";
const char Master[] = "pw";
const char MissingEntriesCaption[] = "Entries missing";
const std::vector<Entry> FirstEntries = {MakeEntry("Bank", "alice01", "b4nk!"),
                                         MakeEntry("Mail", "alice@mail", "m41l"),
                                         MakeEntry("Shop", "al", "sh0p")};
// How long the end waits for the client and the desks to come to rest, and
// how long the safes must then stay alike and unchanged.
const int SettleTimeoutMs = 240000;
const DWORD RestMs = 5000;
// The other desk's steps at the end: it stops, then closes its log.
const int EndStepTimeoutMs = 120000;
// Two changes of one entry on both desks less than this apart met: neither
// desk can have known of the other's.
const long long MeetingChangesMs = 10000;

long long NowMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    return (long long)(value.QuadPart / 10000);
}

double SoakMinutes() {
    const char* text = getenv("SOAK_MINUTES");
    double minutes = text ? atof(text) : 2.0;
    return minutes > 0 ? minutes : 2.0;
}

unsigned SoakSeed() {
    const char* text = getenv("SOAK_SEED");
    return text && *text ? (unsigned)strtoul(text, NULL, 10) : (unsigned)GetTickCount();
}

std::string SoakFolder() {
    const char* root = getenv("HC_DESKS_DIR");
    std::string folder = JoinPath(WindowsPath(root ? root : "/tmp/hc-desks"), "soak");
    CreateDirectoryA(folder.c_str(), NULL);
    return folder;
}

std::string Clean(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n' || c == '\b') c = ' ';
    return text;
}

// ---- What the users did, and what the safe should hold -------------------------

// One line of a desk's log: when, which desk, what, and its fields.
struct Event {
    long long ms = 0;
    char desk = 'A';
    std::string kind;
    std::vector<std::string> fields;
    std::string Field(size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
};

// Kinds of events that change entries (fields after the description):
//   add USER PASSWORD                 maybe-add USER PASSWORD (killed, or unclear)
//   edit USER PASSWORD SEEN_USER      maybe-edit USER PASSWORD
//   delete SEEN_USER [twice]          maybe-delete
//   undo-add SEEN_USER                undo-edit OLD_USER OLD_PASSWORD SEEN_USER
//   undo-delete
// SEEN_USER is the user name the desk showed for the entry as its user acted:
// when another desk had changed it since, the two changes met, unless that
// change was long enough before for the desk to have had it (what it showed
// was then an older version come back). "twice": the list showed the
// description more than once, and the user deleted one of those rows.
// Other kinds are told only: question ANSWER NAMES..., message CAPTION TEXT,
// kill, logout, putback, offline, undo-unavailable, failed WHAT.

bool ReadEvents(const std::string& path, char desk, std::vector<Event>* events) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    size_t start = 0;
    for (;;) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) break;  // a line still being written
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> parts;
        size_t from = 0;
        for (;;) {
            size_t tab = line.find('\t', from);
            parts.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        if (parts.size() < 2) continue;
        Event event;
        event.ms = atoll(parts[0].c_str());
        event.desk = desk;
        event.kind = parts[1];
        event.fields.assign(parts.begin() + 2, parts.end());
        events->push_back(event);
    }
    return true;
}

std::vector<Event> BothLogs(const std::string& folder) {
    std::vector<Event> events;
    ReadEvents(JoinPath(folder, "events-A.txt"), 'A', &events);
    ReadEvents(JoinPath(folder, "events-B.txt"), 'B', &events);
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.ms < b.ms; });
    return events;
}

struct Expected {
    bool exists = false;
    bool uncertain = false;    // a save that may or may not have been made
    bool bothChanged = false;  // changed on both desks at once
    bool deletedOnPurpose = false;
    std::string user, password;
    std::set<std::string> alsoFine;  // "USER\tPASSWORD" of other versions that may stay
    std::string deletedUser, deletedPassword;
    char deletedBy = 0;
    long long changedMs = 0;  // the last change or delete, and by whom
    char changedBy = 0;
};
typedef std::map<std::string, Expected> Model;

void Apply(Model* model, const Event& event) {
    const std::string& kind = event.kind;
    const std::string name = event.Field(0);
    if (kind == "add" || kind == "maybe-add") {
        Expected& entry = (*model)[name];
        entry.exists = true;
        entry.uncertain = kind == "maybe-add";
        entry.user = event.Field(1);
        entry.password = event.Field(2);
        entry.changedMs = event.ms;
        entry.changedBy = event.desk;
        return;
    }
    Model::iterator found = model->find(name);
    if (found == model->end()) return;
    Expected& entry = found->second;
    // A user acted on it, so it was there to be seen.
    bool seenThere = kind == "edit" || kind == "delete";
    if (seenThere && entry.uncertain) {
        entry.uncertain = false;
        entry.exists = true;
    }
    bool met = entry.changedBy && entry.changedBy != event.desk &&
               event.ms - entry.changedMs < MeetingChangesMs;
    if (kind == "edit") {
        std::string seen = event.Field(3);
        if (!entry.exists) {
            // Deleted elsewhere: the edit is kept.
            entry.bothChanged = entry.bothChanged || met;
            entry.exists = true;
        } else if (seen != entry.user && met) {
            entry.bothChanged = true;  // edited on both: both versions may stay
            entry.alsoFine.insert(entry.user + "\t" + entry.password);
        }
        entry.user = event.Field(1);
        entry.password = event.Field(2);
        entry.changedMs = event.ms;
        entry.changedBy = event.desk;
    } else if (kind == "maybe-edit") {
        entry.alsoFine.insert(event.Field(1) + "\t" + event.Field(2));
    } else if (kind == "delete") {
        if (!entry.exists) return;  // deleted on both
        if (event.Field(1) != entry.user && met) {
            entry.bothChanged = true;  // edited elsewhere meanwhile: the edit is kept
            return;
        }
        // An older version shown beside the newer one, taken away: the
        // entry itself stays.
        if (event.Field(1) != entry.user && event.Field(2) == "twice") return;
        entry.exists = false;
        entry.changedMs = event.ms;
        entry.changedBy = event.desk;
        entry.deletedOnPurpose = true;
        entry.deletedUser = entry.user;
        entry.deletedPassword = entry.password;
        entry.deletedBy = event.desk;
    } else if (kind == "maybe-delete") {
        if (entry.exists) entry.uncertain = true;
    } else if (kind == "undo-add") {
        // An Undo leaves an entry changed elsewhere since alone.
        if (!entry.exists || entry.user != event.Field(1)) return;
        entry.exists = false;
        entry.deletedOnPurpose = true;
        entry.deletedUser = entry.user;
        entry.deletedPassword = entry.password;
        entry.deletedBy = event.desk;
    } else if (kind == "undo-edit") {
        if (!entry.exists || entry.user != event.Field(3)) return;
        entry.user = event.Field(1);
        entry.password = event.Field(2);
    } else if (kind == "undo-delete") {
        if (entry.exists || entry.deletedBy != event.desk) return;
        entry.exists = true;
        entry.deletedOnPurpose = false;
        entry.user = entry.deletedUser;
        entry.password = entry.deletedPassword;
    }
}

void Note(Model* model, const Event& event) {
    Model::iterator found = model->find(event.Field(0));
    if (found == model->end()) return;
    found->second.changedMs = event.ms;
    found->second.changedBy = event.desk;
}

Model ModelUntil(const std::vector<Event>& events, long long ms) {
    Model model;
    for (const Event& event : events)
        if (event.ms <= ms) {
            bool undo = event.kind.rfind("undo-", 0) == 0;
            Apply(&model, event);
            if (undo) Note(&model, event);
        }
    return model;
}

// The descriptions a message names in quotes, in its first line.
std::vector<std::string> QuotedNames(const std::string& text) {
    std::vector<std::string> names;
    std::string first = text.substr(0, text.find('\r'));
    size_t at = 0;
    for (;;) {
        size_t open = first.find('"', at);
        if (open == std::string::npos) break;
        size_t close = first.find('"', open + 1);
        if (close == std::string::npos) break;
        names.push_back(first.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return names;
}

// ---- The desks --------------------------------------------------------------------

// One of this desk's own changes that Undo takes back.
struct OwnChange {
    std::string kind;  // add, edit, delete
    std::string name;
    std::string oldUser, oldPassword, newUser;
};

class Soak : public HushcabinetTest {
protected:
    void SetUp() override {
        meeting.Begin();
        // As the synced-desk tests do: B first, then A makes the test's
        // folder afresh; then each desk takes a folder of its own in it.
        if (OnDesk(DeskB)) HushcabinetTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(meeting.Meet("B is set up", FirstMeetTimeoutMs));
        if (OnDesk(DeskA)) HushcabinetTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(meeting.Meet("the folder is ready"));
        ASSERT_TRUE(TakeDeskFolder(&otherDir));
        soakFolder = SoakFolder();
        me = DeskName(ThisDesk())[0];
        other = me == 'A' ? 'B' : 'A';
        DeleteFileA(Marker("events", me).c_str());
        InitializeCriticalSection(&logGuard);
        log = _wfopen(WidePath(Marker("events", me)).c_str(), L"ab");
        ASSERT_TRUE(log != NULL) << Marker("events", me);
        ASSERT_TRUE(meeting.Meet("each desk has its folder"));
    }
    void TearDown() override {
        // The other desk stops waiting at its next step.
        if (HasFailure()) meeting.Fail();
        StopWeather();
        client.Stop();
        if (log) {
            fclose(log);
            log = NULL;
            DeleteCriticalSection(&logGuard);
        }
        HushcabinetTest::TearDown();
    }

    std::string Marker(const char* what, char desk) {
        return JoinPath(soakFolder, std::string(what) + "-" + desk + ".txt");
    }
    bool OtherGone() {
        const char* root = getenv("HC_DESKS_DIR");
        return FileExists(
            JoinPath(WindowsPath(root ? root : "/tmp/hc-desks"), std::string("gone.") + other));
    }

    void Log(const std::string& kind, const std::vector<std::string>& fields = {}) {
        EnterCriticalSection(&logGuard);
        std::string line = std::to_string(NowMs()) + "\t" + kind;
        for (const std::string& field : fields) line += "\t" + Clean(field);
        line += "\n";
        fwrite(line.data(), 1, line.size(), log);
        fflush(log);
        LeaveCriticalSection(&logGuard);
    }

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

    // ---- Questions and messages, answered as they come ----

    // Answers every message box and closes every stray dialog of the
    // program; logs in again when it was logged out. False when the program
    // is gone.
    bool Tend(bool logInAgain = true) {
        if (!ProcessRunning(&app->process)) return false;
        for (HWND dialog : DialogsOf(app->pid)) {
            if (!IsWindowVisible(dialog)) continue;
            std::string caption = WindowText(dialog);
            if (GetDlgItem(dialog, 0xFFFF)) {
                Answer(ReadMessageBox(dialog));
            } else if (caption == AddEntryCaption || caption == EditEntryCaption) {
                ClickButton(dialog, IDCANCEL);
                WaitForWindowGone(dialog);
            } else if (caption == LoginCaption) {
                if (logInAgain && LogInThroughDialog(*app, dialog, User, Master)) undoable.clear();
            } else {
                Log("message", {caption, "(a dialog)"});
                ClickButton(dialog, IDCANCEL);
                WaitForWindowGone(dialog);
            }
        }
        // Reading the menu runs a thread inside the program: once a second.
        if (!logInAgain || GetTickCount() - loginCheckedAt < 1000) return true;
        loginCheckedAt = GetTickCount();
        if (NoDialogOpen(*app) && !LoggedIn(*app)) {
            HWND login = OpenLoginDialog(*app);
            if (login && LogInThroughDialog(*app, login, User, Master)) undoable.clear();
        }
        return true;
    }

    // "Entries missing" is answered Yes unless every entry it names was
    // deleted on purpose by one of the users; anything else with its
    // default answer.
    void Answer(const MessageBoxInfo& box) {
        bool yesNo = std::find(box.buttons.begin(), box.buttons.end(), IDYES) != box.buttons.end();
        if (box.caption == MissingEntriesCaption && yesNo) {
            std::vector<std::string> names = QuotedNames(box.text);
            Model model = ModelUntil(BothLogs(soakFolder), NowMs());
            bool wanted = names.empty();
            for (const std::string& name : names) {
                Model::const_iterator found = model.find(name);
                if (found == model.end() || found->second.exists || !found->second.deletedOnPurpose)
                    wanted = true;
            }
            std::vector<std::string> fields = {wanted ? "yes" : "no"};
            fields.insert(fields.end(), names.begin(), names.end());
            Log("question", fields);
            AnswerMessageBox(box.window, wanted ? IDYES : IDNO);
            return;
        }
        Log("message", {box.caption, box.text});
        int answer = yesNo ? IDYES : box.buttons.empty() ? IDOK : box.buttons.front();
        AnswerMessageBox(box.window, answer);
    }

    // The think time between two actions, with questions answered meanwhile.
    void Think(int ms) {
        DWORD start = GetTickCount();
        while ((int)(GetTickCount() - start) < ms) {
            if (ProcessRunning(&app->process)) Tend();
            Sleep(100);
        }
    }

    // ---- The user's actions ----

    Entry NewEntry() {
        ++serial;
        std::string n = std::string(1, me) + std::to_string(serial);
        char name[32];
        snprintf(name, sizeof name, "Site %c%03d", me, serial);
        return MakeEntry(name, "u" + n, "p" + n + "-" + std::to_string(Pick(100, 999)));
    }

    bool DoAdd(bool killMidSave) {
        Entry entry = NewEntry();
        PostCommand(app->main, CmdAddEntry);
        HWND editor = WaitForEditor(*app, true);
        if (!editor) return Failed("add: no editor");
        if (killMidSave) {
            if (!SetControlText(editor, IDC_DESCRIPTION, entry[0]) ||
                !SetControlText(editor, IDC_USERNAME, entry[1]) ||
                !SetControlText(editor, IDC_PASSWORD, entry[2]))
                return Failed("add: the editor could not be filled");
            ClickButton(editor, IDOK);
            // The moment of the kill, somewhere in the save.
            Sleep(Pick(0, 60));
            StopProcess(&app->process);
            Log("maybe-add", entry);
            Log("kill");
            return Restart();
        }
        if (!FillEditorAndOk(editor, entry)) {
            Log("maybe-add", entry);
            return Failed("add: the editor stayed open");
        }
        Log("add", entry);
        undoable.push_back({"add", entry[0], "", "", entry[1]});
        return true;
    }

    // A row to act on: mostly one of this desk's own entries.
    bool ChooseRow(std::string* name, std::string* user, bool* shownTwice = NULL) {
        std::vector<Row> rows = ListRows(app->list, 2);
        std::vector<Row> mine, theirs;
        for (const Row& row : rows) {
            if (row.size() < 2) continue;
            (row[0].rfind(std::string("Site ") + me, 0) == 0 ? mine : theirs).push_back(row);
        }
        std::vector<Row>& from =
            (theirs.empty() || (!mine.empty() && Pick(1, 100) <= 75)) ? mine : theirs;
        if (from.empty()) return false;
        const Row& row = from[Pick(0, (int)from.size() - 1)];
        *name = row[0];
        *user = row[1];
        if (shownTwice)
            *shownTwice = std::count_if(rows.begin(), rows.end(), [&](const Row& r) {
                              return !r.empty() && r[0] == *name;
                          }) > 1;
        int count = ListRowCount(app->list);
        for (int r = 0; r < count; ++r) {
            if (ListCellText(app->list, r, 0) != *name) continue;
            SetListRowSelected(app->list, -1, false);
            SetListRowSelected(app->list, r, true);
            return ListSelectedCount(app->list) == 1 && ListCellText(app->list, r, 0) == *name;
        }
        return false;
    }

    bool DoEdit() {
        std::string name, shownUser;
        if (!ChooseRow(&name, &shownUser)) return DoAdd(false);
        PostCommand(app->main, CmdEditEntry);
        HWND editor = WaitForEditor(*app, false);
        if (!editor) return Failed("edit: no editor");
        Entry before = EditorFields(editor);
        if (before[0] != name) {
            ClickButton(editor, IDCANCEL);
            WaitForWindowGone(editor);
            return Failed("edit: the editor shows another entry");
        }
        ++serial;
        std::string n = std::string(1, me) + std::to_string(serial);
        Entry after = MakeEntry(name, "e" + n, "q" + n + "-" + std::to_string(Pick(100, 999)));
        if (!FillEditorAndOk(editor, after)) {
            Log("maybe-edit", after);
            return Failed("edit: the editor stayed open");
        }
        Log("edit", {name, after[1], after[2], before[1]});
        undoable.push_back({"edit", name, before[1], before[2], after[1]});
        return true;
    }

    bool DoDelete() {
        std::string name, shownUser;
        bool shownTwice = false;
        if (!ChooseRow(&name, &shownUser, &shownTwice)) return DoAdd(false);
        PostCommand(app->main, CmdDeleteEntries);
        HWND question = WaitForMessageBox(app->pid, DeleteEntriesCaption);
        if (!question || !AnswerMessageBox(question, IDYES)) {
            Log("maybe-delete", {name});
            return Failed("delete: no question");
        }
        std::vector<std::string> fields = {name, shownUser};
        if (shownTwice) fields.push_back("twice");
        Log("delete", fields);
        undoable.push_back({"delete", name, "", "", ""});
        return true;
    }

    // Ctrl+Z, meant for this desk's own last change.
    bool DoUndo() {
        if (undoable.empty()) return DoAdd(false);
        std::string label;
        int state = 0;
        if (!MenuItemText(app->main, CmdUndo, &label, &state) || (state & MF_GRAYED)) {
            Log("undo-unavailable", {label});
            undoable.clear();
            return true;
        }
        OwnChange change = undoable.back();
        undoable.pop_back();
        PostCommand(app->main, CmdUndo);
        if (change.kind == "add")
            Log("undo-add", {change.name, change.newUser, label});
        else if (change.kind == "edit")
            Log("undo-edit",
                {change.name, change.oldUser, change.oldPassword, change.newUser, label});
        else
            Log("undo-delete", {change.name, label});
        // Until the list shows it taken back (or the program left it alone).
        WaitFor(
            [&] {
                std::vector<Row> rows = ListRows(app->list, 2);
                bool there = false, old = false;
                for (const Row& row : rows)
                    if (!row.empty() && row[0] == change.name) {
                        there = true;
                        old = old || (row.size() > 1 && row[1] == change.oldUser);
                    }
                return change.kind == "add" ? !there : change.kind == "delete" ? there : old;
            },
            3000);
        return true;
    }

    bool DoLogOutAndIn() {
        PostCommand(app->main, CmdLogOut);
        if (!WaitFor([&] {
                Tend(false);
                return !LoggedIn(*app);
            }))
            return Failed("log-out: still logged in");
        Log("logout");
        undoable.clear();
        HWND login = OpenLoginDialog(*app);
        if (!login || !LogInThroughDialog(*app, login, User, Master))
            return Failed("log-in failed");
        return true;
    }

    bool Restart() {
        undoable.clear();
        app = NewApp();
        HWND login = NULL;
        if (!StartToLogin(app, &login)) return Failed("restart: no log-in dialog");
        if (!LogInThroughDialog(*app, login, User, Master))
            return Failed("restart: the log-in failed");
        return true;
    }

    bool Failed(const char* what) {
        Log("failed", {what});
        return false;
    }

    void Act() {
        int roll = Pick(1, 100);
        if (roll <= 30)
            DoAdd(false);
        else if (roll <= 55)
            DoEdit();
        else if (roll <= 75)
            DoDelete();
        else if (roll <= 88)
            DoUndo();
        else if (roll <= 96)
            DoLogOutAndIn();
        else
            DoAdd(true);
    }

    // ---- Desk A's sync client: offline spells and versions put back ----

    static DWORD WINAPI Weather(void* self) {
        static_cast<Soak*>(self)->RunWeather();
        return 0;
    }

    // Stops early when told, and says so.
    bool Pause(int ms) {
        DWORD start = GetTickCount();
        while ((int)(GetTickCount() - start) < ms) {
            if (weatherStopping) return false;
            Sleep(50);
        }
        return true;
    }

    void RunWeather() {
        std::mt19937 weatherRng(seed * 7 + 3);
        auto pick = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(weatherRng);
        };
        DWORD start = GetTickCount();
        DWORD nextOffline = pick(5000, 45000), nextPutBack = pick(50000, 90000), nextSnapshot = 0;
        int minute = 0;
        std::deque<std::pair<DWORD, std::string>> versions;  // when taken, the safe then
        while (!weatherStopping) {
            DWORD now = GetTickCount() - start;
            if (now >= nextSnapshot) {
                std::string bytes;
                if (ReadWholeFile(SafePath(User), &bytes) && !bytes.empty())
                    versions.push_back({now, bytes});
                if (versions.size() > 40) versions.pop_front();
                nextSnapshot = now + 5000;
            }
            if (now >= nextOffline) {
                int spell = pick(3000, 8000);
                client.Pause();
                Log("offline", {std::to_string(spell)});
                bool whole = Pause(spell);
                client.Resume();
                if (!whole) break;
                ++minute;
                nextOffline = minute * 60000 + pick(5000, 45000);
            }
            if (now >= nextPutBack) {
                // One of 20 to 60 seconds ago, else the oldest kept.
                const std::string* older = NULL;
                for (const auto& version : versions)
                    if (now - version.first >= 20000 && now - version.first <= 60000) {
                        older = &version.second;
                        break;
                    }
                if (!older && !versions.empty()) older = &versions.front().second;
                if (older && client.PutBack(*older)) {
                    Log("putback");
                }
                nextPutBack = now + pick(150000, 240000);
            }
            if (!Pause(200)) break;
        }
        client.Resume();
    }

    void StartWeather() {
        weatherStopping = 0;
        weather = CreateThread(NULL, 0, Weather, this, 0, NULL);
    }
    void StopWeather() {
        if (!weather) return;
        InterlockedExchange(&weatherStopping, 1);
        WaitForSingleObject(weather, 20000);
        CloseHandle(weather);
        weather = NULL;
    }

    // ---- The end ----

    // Until both folders hold the same safe and it has not changed for a
    // while, with this desk's questions answered meanwhile.
    bool Settle() {
        std::string last;
        DWORD stableSince = GetTickCount();
        return WaitFor(
            [&] {
                Tend();
                std::string a, b;
                bool alike = ReadWholeFile(SafePath(User), &a) &&
                             ReadWholeFile(JoinPath(otherDir, "alice.SAFE"), &b) && a == b &&
                             !a.empty();
                if (!alike || a != last) {
                    last = a;
                    stableSince = GetTickCount();
                    return false;
                }
                return GetTickCount() - stableSince >= RestMs && NoDialogOpen(*app);
            },
            SettleTimeoutMs);
    }

    // Until the other desk has left its marker, answering questions here
    // meanwhile.
    bool WaitForOther(const char* what) {
        return WaitFor(
            [&] {
                if (ProcessRunning(&app->process)) Tend();
                return FileExists(Marker(what, other)) || OtherGone();
            },
            EndStepTimeoutMs + SettleTimeoutMs);
    }

    // The files beside the safe: everything in its folder but the safe, its
    // lock and the program.
    static void CountCopies(const std::string& folder, int* all, int* mergedCopies) {
        *all = *mergedCopies = 0;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            std::string name = found.cFileName;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (name == "alice.SAFE" || name == "Hushcabinet.exe") continue;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lck") == 0) continue;
            ++*all;
            if (name.rfind("alice.conflict-", 0) == 0) ++*mergedCopies;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }

    void PrintFigures(bool settled) {
        std::vector<Event> events = BothLogs(soakFolder);
        Model model = ModelUntil(events, NowMs() + 1);
        std::vector<Entry> stored, storedThere;
        int dumped = DumpSafe(SafePath(User), Master, &stored);
        int dumpedThere = DumpSafe(JoinPath(otherDir, "alice.SAFE"), Master, &storedThere);
        std::map<std::string, std::vector<std::string>>
            held;  // description: "USER\tPASSWORD" of each row
        for (const Entry& entry : stored)
            if (entry.size() >= 3) held[entry[0]].push_back(entry[1] + "\t" + entry[2]);

        int expected = 0, uncertain = 0, lost = 0, resurrected = 0, doubled = 0, doubledBoth = 0,
            stale = 0, unknown = 0;
        std::string lostNames, resurrectedNames, doubledNames, staleNames;
        for (const auto& item : model) {
            const Expected& entry = item.second;
            std::map<std::string, std::vector<std::string>>::const_iterator rows =
                held.find(item.first);
            size_t count = rows == held.end() ? 0 : rows->second.size();
            if (entry.exists && entry.uncertain) ++uncertain;
            if (entry.exists && !entry.uncertain) {
                ++expected;
                if (count == 0) {
                    ++lost;
                    lostNames += " \"" + item.first + "\"";
                } else {
                    bool current = false;
                    for (const std::string& version : rows->second)
                        current = current || version == entry.user + "\t" + entry.password ||
                                  entry.alsoFine.count(version) > 0;
                    if (!current) {
                        ++stale;
                        staleNames += " \"" + item.first + "\"";
                    }
                }
            }
            if (!entry.exists && count > 0) {
                ++resurrected;
                resurrectedNames += " \"" + item.first + "\"";
            }
            if (count > 1) {
                ++doubled;
                doubledNames += " \"" + item.first + "\"";
                if (entry.bothChanged) ++doubledBoth;
            }
        }
        for (const auto& item : held)
            if (!model.count(item.first)) ++unknown;

        int questions = 0, aboutDeleted = 0, answeredNo = 0, adds = 0, edits = 0, deletes = 0,
            undos = 0, logouts = 0, killCount = 0, putBackCount = 0, offline = 0, messages = 0,
            failed = 0;
        for (const Event& event : events) {
            const std::string& kind = event.kind;
            if (kind == "question") {
                ++questions;
                if (event.Field(0) == "no") ++answeredNo;
                Model then = ModelUntil(events, event.ms);
                bool deleted = false;
                for (size_t i = 1; i < event.fields.size(); ++i) {
                    Model::const_iterator found = then.find(event.fields[i]);
                    deleted = deleted || (found != then.end() && !found->second.exists &&
                                          found->second.deletedOnPurpose);
                }
                if (deleted) ++aboutDeleted;
            }
            adds += kind == "add" || kind == "maybe-add";
            edits += kind == "edit" || kind == "maybe-edit";
            deletes += kind == "delete" || kind == "maybe-delete";
            undos += kind.rfind("undo-", 0) == 0 && kind != "undo-unavailable";
            logouts += kind == "logout";
            killCount += kind == "kill";
            putBackCount += kind == "putback";
            offline += kind == "offline";
            messages += kind == "message";
            failed += kind == "failed";
        }
        int copies = 0, mergedCopies = 0, copiesThere = 0, mergedThere = 0;
        CountCopies(dir, &copies, &mergedCopies);
        CountCopies(otherDir, &copiesThere, &mergedThere);

        printf("soak_seed: %u\n", seed);
        printf("soak_minutes: %g\n", SoakMinutes());
        printf("adds: %d\nedits: %d\ndeletes: %d\nundos: %d\nlogouts: %d\nkills: %d\n", adds, edits,
               deletes, undos, logouts, killCount);
        printf("offline_spells: %d\nput_backs: %d\nconflict_copies_made: %d\n", offline,
               putBackCount, client.Conflicts());
        printf("settled: %s\n", settled ? "yes" : "no");
        printf("safe_readable: %s\n", dumped == 0 ? "yes" : "no");
        printf("desks_alike: %s\n",
               dumpedThere == 0 && SameEntries(stored, storedThere) ? "yes" : "no");
        printf("entries_expected: %d\nentries_uncertain: %d\nentries_in_safe: %d\n", expected,
               uncertain, (int)stored.size());
        printf(
            "lost: %d\nresurrected: %d\ndoubled: %d\ndoubled_both_changed: %d\nstale: %d\nunknown: "
            "%d\n",
            lost, resurrected, doubled, doubledBoth, stale, unknown);
        printf("questions: %d\nquestions_about_deleted: %d\nquestions_answered_no: %d\n", questions,
               aboutDeleted, answeredNo);
        printf("other_messages: %d\nfailed_actions: %d\n", messages, failed);
        printf("copies: %d\ncopies_conflict_bak: %d\ncopies_desk_b: %d\n", copies, mergedCopies,
               copiesThere);
        printf("lost_names:%s\nresurrected_names:%s\ndoubled_names:%s\nstale_names:%s\n",
               lostNames.c_str(), resurrectedNames.c_str(), doubledNames.c_str(),
               staleNames.c_str());
        fflush(stdout);
    }

    DeskMeeting meeting;
    SyncClient client;     // desk A's
    std::string otherDir;  // the other desk's folder
    std::string soakFolder;
    char me = 'A', other = 'B';
    unsigned seed = 0;
    std::mt19937 rng;
    App* app = NULL;
    std::vector<OwnChange> undoable;
    int serial = 0;  // numbers this desk's new entries and new versions
    DWORD loginCheckedAt = 0;
    CRITICAL_SECTION logGuard;
    FILE* log = NULL;
    HANDLE weather = NULL;
    volatile LONG weatherStopping = 0;
};

TEST_F(Soak, TwoDesksThroughASyncClient) {
    seed = SoakSeed();
    rng.seed(seed * 2 + (me == 'A' ? 0 : 1));
    if (OnDesk(DeskA)) {
        ASSERT_TRUE(CreateSafe(SafePath(User), Master, FirstEntries));
        for (const Entry& entry : FirstEntries) Log("add", entry);
        ASSERT_TRUE(client.Start(dir, otherDir, User, ConflictedCopyNaming));
    }
    ASSERT_TRUE(WaitFor([&] { return FileExists(SafePath(User)); }));
    ASSERT_TRUE(meeting.Meet("the safe is in both folders"));
    app = NewApp();
    ASSERT_TRUE(StartLoggedIn(app, User, Master, (int)FirstEntries.size()));
    ASSERT_TRUE(meeting.Meet("both are logged in"));
    if (OnDesk(DeskA)) {
        printf("soak: seed %u (SOAK_SEED=%u repeats the users' choices), %g minutes\n", seed, seed,
               SoakMinutes());
        fflush(stdout);
        StartWeather();
    }

    DWORD start = GetTickCount();
    DWORD length = (DWORD)(SoakMinutes() * 60000);
    while (GetTickCount() - start < length) {
        Think(Pick(500, 4000));
        if (!ProcessRunning(&app->process)) {
            Log("failed", {"the program ended by itself"});
            if (!Restart()) continue;
        }
        Tend();
        Act();
    }

    // The end: the client carries everything, the desks settle, B closes
    // its log, A compares.
    if (!ProcessRunning(&app->process)) Restart();
    if (OnDesk(DeskA)) StopWeather();
    WriteWholeFile(Marker("stopped", me), "stopped");
    ASSERT_TRUE(WaitForOther("stopped")) << "the other desk did not stop";
    bool settled = false;
    if (OnDesk(DeskA)) {
        settled = Settle();
        WriteWholeFile(Marker("settled", me), settled ? "yes" : "no");
        ASSERT_TRUE(WaitForOther("finished")) << "desk B did not finish";
        PrintFigures(settled);
    } else {
        ASSERT_TRUE(WaitForOther("settled")) << "desk A did not settle";
        Log("end");
        WriteWholeFile(Marker("finished", me), "finished");
    }
}

}  // namespace
