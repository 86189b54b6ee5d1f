// The status bar in a real window: its texts through log-in, changes and
// log-out as the posted update delivers them, the note of an update from
// elsewhere and what ends it, the clipboard's part, and every part wide
// enough for its longest text.
#include <windows.h>
#include <commctrl.h>

#include "app/statusbar.h"
#include "tests/win/ui/uiharness.h"

namespace {

enum { UserPart, CountPart, KeyPart, ClipboardPart, UpdatePart, PartCount };

class StatusBarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        bar = CreateStatusBar(main);
        ASSERT_NE(nullptr, bar);
    }

    std::string Part(int part) {
        char text[256] = "";
        LRESULT length = SendMessageA(bar, SB_GETTEXTLENGTHA, part, 0);
        if (LOWORD(length) >= sizeof text) return "(too long)";
        SendMessageA(bar, SB_GETTEXTA, part, (LPARAM)text);
        return text;
    }

    // The status updates posted to the main window so far, handled as the
    // program's window procedure handles them; their number.
    int DeliverUpdates() {
        int delivered = 0;
        MSG message;
        while (PeekMessageA(&message, main, StatusUpdateMessage(), StatusUpdateMessage(),
                            PM_REMOVE)) {
            OnStatusUpdate();
            ++delivered;
        }
        return delivered;
    }

    static std::string NoteAt(const SYSTEMTIME& time) {
        char text[StatusTextCapacity];
        UpdatedElsewhereText(time.wHour, time.wMinute, text, sizeof text);
        return text;
    }

    // The note of an update, shown now; either minute when the clock turns.
    void ShowNoteAndCheck() {
        SYSTEMTIME before, after;
        GetLocalTime(&before);
        ShowUpdatedElsewhere();
        GetLocalTime(&after);
        std::string shown = Part(UpdatePart);
        EXPECT_TRUE(shown == NoteAt(before) || shown == NoteAt(after)) << shown;
    }

    HWND bar = nullptr;
};

bool StillOurs = true;
bool CopyStillOurs() { return StillOurs; }

TEST_F(StatusBarTest, FollowsTheLogInStateOnceTheChangeIsComplete) {
    EXPECT_EQ(PartCount, (int)SendMessageA(bar, SB_GETPARTS, 0, 0));
    EXPECT_EQ("Nobody is logged in", Part(UserPart));
    EXPECT_EQ("", Part(CountPart));

    LogInAs("alice", "pw", {"Mail\talice\tm1", "Bank\tal\tb2"});
    // The log-in's rebuild posted one update; the name and the count are
    // those after the log-in, not during it.
    EXPECT_EQ(1, DeliverUpdates());
    EXPECT_EQ("Logged in as alice", Part(UserPart));
    EXPECT_EQ("2 entries", Part(CountPart));

    ASSERT_TRUE(app.AddEntry("Shop", "al", "s3"));
    EXPECT_EQ(1, DeliverUpdates());
    EXPECT_EQ("3 entries", Part(CountPart));

    ASSERT_TRUE(app.LogOut());
    EXPECT_EQ(1, DeliverUpdates());
    EXPECT_EQ("Nobody is logged in", Part(UserPart));
    EXPECT_EQ("", Part(CountPart));
}

TEST_F(StatusBarTest, TheNoteOfAnUpdateFromElsewhereLastsUntilTheNextChange) {
    LogInAs("alice", "pw", {"Mail\talice\tm1"});
    DeliverUpdates();
    EXPECT_EQ("", Part(UpdatePart));

    // A reload: the entries rebuilt, then the note. The rebuild's own
    // update, delivered afterwards, keeps it.
    SetEntries({"Mail\talice\tm1", "Bank\tal\tb2"});
    ASSERT_TRUE(app.RefreshList());
    ShowNoteAndCheck();
    EXPECT_EQ(1, DeliverUpdates());
    EXPECT_EQ("2 entries", Part(CountPart));
    EXPECT_NE("", Part(UpdatePart)) << "the reload's own rebuild ended the note";

    // Sorting and selecting change nothing.
    ClickHeader(0);
    Select(0, true);
    DeliverUpdates();
    EXPECT_NE("", Part(UpdatePart));

    // The next change ends it.
    ASSERT_TRUE(app.AddEntry("Shop", "al", "s3"));
    DeliverUpdates();
    EXPECT_EQ("", Part(UpdatePart));

    // And so does a log-out.
    ShowNoteAndCheck();
    ASSERT_TRUE(app.LogOut());
    DeliverUpdates();
    EXPECT_EQ("", Part(UpdatePart));
}

TEST_F(StatusBarTest, TheClipboardsPartCountsDownAndEnds) {
    LogInAs("alice", "pw", {"Mail\talice\tm1"});
    DeliverUpdates();
    StillOurs = true;
    ShowClipboardCopied(CopiedPassword, 5000, CopyStillOurs);
    EXPECT_EQ("Password copied, cleared in 5 s", Part(ClipboardPart));
    OnStatusTimer();   // well before a second has passed: the same
    EXPECT_EQ("Password copied, cleared in 5 s", Part(ClipboardPart));
    ShowClipboardCleared();
    EXPECT_EQ("Clipboard cleared", Part(ClipboardPart));

    // Another program's newer text, seen at the next tick.
    ShowClipboardCopied(CopiedUserName, 12000, CopyStillOurs);
    EXPECT_EQ("User name copied, cleared in 12 s", Part(ClipboardPart));
    StillOurs = false;
    OnStatusTimer();
    EXPECT_EQ("", Part(ClipboardPart));
    OnStatusTimer();
    EXPECT_EQ("", Part(ClipboardPart)) << "a stopped countdown came back";

    // A log-out empties it, also when the clear comes after it.
    StillOurs = true;
    ShowClipboardCopied(CopiedUserName, 12000, CopyStillOurs);
    ASSERT_TRUE(app.LogOut());
    ShowClipboardCleared();
    EXPECT_EQ("", Part(ClipboardPart));
    ShowClipboardCopied(CopiedUserName, 12000, CopyStillOurs);
    DeliverUpdates();
    EXPECT_EQ("", Part(ClipboardPart));
}

int TextWidth(HWND bar, const std::string& text) {
    HDC dc = GetDC(bar);
    HFONT font = (HFONT)SendMessageA(bar, WM_GETFONT, 0, 0);
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), (int)text.size(), &size);
    if (previous) SelectObject(dc, previous);
    ReleaseDC(bar, dc);
    return size.cx;
}

TEST_F(StatusBarTest, EveryPartHoldsItsLongestTextWhole) {
    SetWindowPos(main, nullptr, 0, 0, 1200, 400, SWP_NOMOVE | SWP_NOZORDER);
    LayoutStatusBar();
    // The widest name there is: 29 capital W.
    const std::string name(29, 'W');
    LogInAs(name.c_str(), "pw", {});
    SetEntries(std::vector<std::string>(10000, "a\tb\tc"));
    ASSERT_TRUE(app.RefreshList());
    DeliverUpdates();
    ShowClipboardCopied(CopiedUserName, 600000, nullptr);
    ShowUpdatedElsewhere();
    for (int part = 0; part < PartCount; ++part) {
        RECT bounds;
        ASSERT_TRUE(SendMessageA(bar, SB_GETRECT, part, (LPARAM)&bounds)) << part;
        std::string text = Part(part);
        EXPECT_NE("", text) << part;
        EXPECT_LT(TextWidth(bar, text), bounds.right - bounds.left)
            << "part " << part << " cuts \"" << text << "\"";
    }
    EXPECT_EQ("10000 entries", Part(CountPart));
    EXPECT_EQ("User name copied, cleared in 600 s", Part(ClipboardPart));
}

}  // namespace
