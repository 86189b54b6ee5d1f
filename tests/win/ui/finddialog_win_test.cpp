// The Find dialog and F3 in a real window: what the dialog shows, the row a
// search leaves selected, the wrap, the message when nothing matches, and
// the ANSI code page's case rules.
#include <windows.h>
#include <commctrl.h>

#include "res/resource.h"
#include "tests/win/ui/uiharness.h"
#include "ui/ui.h"

namespace {

class FindTest : public UiTest {
protected:
    int Focused() { return (int)SendMessageA(app.listView, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED); }

    // The only selected row, or -1 when none or several are.
    int OnlySelected() {
        if (SelectedCount() != 1) return -1;
        for (int row = 0; row < RowCount(); ++row)
            if (RowSelected(row)) return row;
        return -1;
    }

    bool RowInView(int row) {
        RECT rowRect, client;
        rowRect.left = LVIR_BOUNDS;
        if (!SendMessageA(app.listView, LVM_GETITEMRECT, row, (LPARAM)&rowRect)) return false;
        GetClientRect(app.listView, &client);
        HWND header = (HWND)SendMessageA(app.listView, LVM_GETHEADER, 0, 0);
        RECT headerRect = {};
        GetWindowRect(header, &headerRect);
        return rowRect.top >= headerRect.bottom - headerRect.top && rowRect.bottom <= client.bottom;
    }

    // Find Next with text in the dialog; true when it closed with a row found.
    bool FindWithDialog(const std::string& text) {
        DialogScript script;
        script.Then([&](HWND d) {
            SetDlgItemTextA(d, IDC_FINDTEXT, text.c_str());
            Click(d, IDOK);
        });
        return OpenFindDialog(main);
    }

    // The row a person would have clicked: selected alone and focused.
    void ClickRow(int row) {
        for (int r = 0; r < RowCount(); ++r) Select(r, false);
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(app.listView, LVM_SETITEMSTATE, row, (LPARAM)&item);
    }
};

TEST_F(FindTest, TheDialogShowsItsTextsAndFindNextWaitsForText) {
    LogInAs("anna", "pw", {"Bank\tanna\tpw"});
    DialogScript script;
    script.Then([&](HWND d) {
        EXPECT_EQ("Find", WindowText(d));
        EXPECT_EQ(main, GetWindow(d, GW_OWNER));
        EXPECT_EQ("&Find Next", ControlText(d, IDOK));
        EXPECT_EQ("Cancel", ControlText(d, IDCANCEL));
        EXPECT_EQ("", ControlText(d, IDC_FINDTEXT));
        EXPECT_EQ((int)MaxFieldLength, (int)SendDlgItemMessageA(d, IDC_FINDTEXT, EM_GETLIMITTEXT, 0, 0));
        EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongA(GetDlgItem(d, IDOK), GWL_STYLE) & 0x0F);
        EXPECT_EQ(GetDlgItem(d, IDC_FINDTEXT), GetFocus());
        // The label in front of the edit, so that its key leads there.
        HWND label = GetWindow(GetDlgItem(d, IDC_FINDTEXT), GW_HWNDPREV);
        EXPECT_EQ("Fi&nd what:", WindowText(label));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        SetDlgItemTextA(d, IDC_FINDTEXT, "x");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        // Tab order: the edit, Find Next, Cancel.
        EXPECT_EQ(GetDlgItem(d, IDOK), GetNextDlgTabItem(d, GetDlgItem(d, IDC_FINDTEXT), FALSE));
        EXPECT_EQ(GetDlgItem(d, IDCANCEL), GetNextDlgTabItem(d, GetDlgItem(d, IDOK), FALSE));
        SetDlgItemTextA(d, IDC_FINDTEXT, "");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(OpenFindDialog(main));
    EXPECT_EQ(0, SelectedCount());
}

TEST_F(FindTest, NothingOpensWhileNobodyIsLoggedIn) {
    DialogScript none;  // any dialog fails the test
    EXPECT_FALSE(OpenFindDialog(main));
    EXPECT_FALSE(FindNextEntry(main));
}

TEST_F(FindTest, FindsAfterTheFocusedRowInTheShownOrderAndWraps) {
    // Shown sorted by user name: 0 al (Online banking), 1 alice (Bank),
    // 2 banker (Shop), 3 bob (Mail, "bank" only in its password).
    LogInAs("bert", "pw", {"Bank\talice\tpa", "Mail\tbob\tbank", "Shop\tbanker\tps",
                           "Online banking\tal\tpo"});
    ASSERT_EQ("al", Row(0).user);
    ASSERT_EQ("bob", Row(3).user);
    ClickRow(1);

    EXPECT_TRUE(FindWithDialog("bAnK"));
    EXPECT_EQ(2, OnlySelected());
    EXPECT_EQ(2, Focused());
    EXPECT_EQ("ps", Row(2).password) << "the found row shows its password as a click would";
    EXPECT_EQ("******", Row(1).password);
    EXPECT_EQ(app.listView, GetFocus());

    EXPECT_TRUE(FindNextEntry(main));   // past row 3, whose password alone holds it, and round
    EXPECT_EQ(0, OnlySelected());
    EXPECT_EQ(0, Focused());
    EXPECT_EQ("po", Row(0).password);
    EXPECT_EQ("******", Row(2).password);
    EXPECT_TRUE(FindNextEntry(main));
    EXPECT_EQ(1, OnlySelected());
    EXPECT_TRUE(FindNextEntry(main));
    EXPECT_EQ(2, OnlySelected());

    // The dialog offers the last text again.
    DialogScript script;
    script.Then([&](HWND d) {
        EXPECT_EQ("bAnK", ControlText(d, IDC_FINDTEXT));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(OpenFindDialog(main));
    EXPECT_EQ(2, OnlySelected());
}

TEST_F(FindTest, NoMatchShowsTheMessageAndNothingMoves) {
    LogInAs("cleo", "pw", {"Bank\tcleo\tsecret", "Mail\tc2\tp2", "Shop\tc3\tp3"});
    ClickRow(1);
    SeenBox box, again;
    DialogScript script;
    script.Then([&](HWND d) {
        SetDlgItemTextA(d, IDC_FINDTEXT, "secret");   // a password only
        Click(d, IDOK);
    });
    script.AnswerBox(&box);
    HWND findDialog = nullptr;
    script.Then([&](HWND d) {
        findDialog = d;
        EXPECT_EQ("Find", WindowText(d)) << "the dialog stays open";
        EXPECT_EQ("secret", ControlText(d, IDC_FINDTEXT));
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(OpenFindDialog(main));
    EXPECT_TRUE(box.seen);
    EXPECT_EQ("Find", box.caption);
    EXPECT_EQ("Cannot find \"secret\"", box.text);
    EXPECT_EQ(findDialog, box.owner);
    EXPECT_TRUE(box.onlyOk);
    EXPECT_EQ(1, OnlySelected());
    EXPECT_EQ(1, Focused());

    // A search given up with Cancel is not the one F3 repeats: with none
    // before it, F3 opens the dialog, empty.
    DialogScript f3;
    f3.Then([&](HWND d) {
        EXPECT_EQ("Find", WindowText(d));
        EXPECT_EQ("", ControlText(d, IDC_FINDTEXT));
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(FindNextEntry(main));
    EXPECT_FALSE(again.seen);
    EXPECT_EQ(1, OnlySelected());
    EXPECT_EQ(1, Focused());
}

TEST_F(FindTest, F3RepeatsTheLastSearchThatWasNotGivenUp) {
    LogInAs("cleo", "pw", {"Bank\tcleo\tsecret", "Mail\tc2\tp2", "Shop\tc3\tp3"});
    // The rows by user name: Mail (c2), Shop (c3), Bank (cleo).
    ClickRow(1);
    EXPECT_TRUE(FindWithDialog("ma"));
    EXPECT_EQ(0, OnlySelected());
    SeenBox box;
    {
        DialogScript script;
        script.Then([&](HWND d) {
            SetDlgItemTextA(d, IDC_FINDTEXT, "nowhere");
            Click(d, IDOK);
        });
        script.AnswerBox(&box);
        script.Then([&](HWND d) { Click(d, IDCANCEL); });
        EXPECT_FALSE(OpenFindDialog(main));
    }
    EXPECT_EQ("Cannot find \"nowhere\"", box.text);
    // F3 looks for "ma" again: round to Mail, with no dialog.
    ClickRow(2);
    DialogScript none;
    EXPECT_TRUE(FindNextEntry(main));
    EXPECT_EQ(0, OnlySelected());
    // And the dialog offers it again.
    DialogScript offered;
    offered.Then([&](HWND d) {
        EXPECT_EQ("ma", ControlText(d, IDC_FINDTEXT));
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(OpenFindDialog(main));
}

TEST_F(FindTest, AccentedLettersMatchInTheOtherCase) {
    // \xC9 and \xE9 are E acute in upper and lower case in Windows-1252.
    // The entries in UTF-8, as the program holds them.
    LogInAs("dora", "pw", {"\xC3\x89" "cole du Nord\tdora\tp1", "Ecole\tdora\tp2",
                           "Caf\xC3\xA9\tJ\xC3\x89R\xC3\x94ME\tp3"});
    ClickRow(0);
    EXPECT_TRUE(FindWithDialog("\xE9" "COLE"));
    int found = OnlySelected();
    ASSERT_GE(found, 0);
    EXPECT_EQ("\xC9" "cole du Nord", Row(found).description);
    EXPECT_TRUE(FindWithDialog("j\xe9r\xf4"));
    found = OnlySelected();
    ASSERT_GE(found, 0);
    EXPECT_EQ("Caf\xE9", Row(found).description);
}

TEST_F(FindTest, TheFoundRowIsScrolledIntoView) {
    std::vector<std::string> entries;
    for (int i = 0; i < 200; ++i) {
        char entry[64];
        snprintf(entry, sizeof entry, "Site %03d\tuser%03d\tp%d", i, i, i);
        entries.push_back(entry);
    }
    entries.push_back("Zebra club\tzz\tpz");
    LogInAs("emil", "pw", entries);
    ClickRow(0);
    ASSERT_TRUE(RowInView(0));
    EXPECT_TRUE(FindWithDialog("ZEBRA"));
    int found = OnlySelected();
    ASSERT_EQ(200, found);
    EXPECT_TRUE(RowInView(found));
    EXPECT_FALSE(RowInView(0));
    EXPECT_TRUE(FindWithDialog("site 000"));
    EXPECT_EQ(0, OnlySelected());
    EXPECT_TRUE(RowInView(0));
}

TEST_F(FindTest, ASearchBelongsToTheUserWhoMadeIt) {
    LogInAs("fred", "pw", {"Bank\tfred\tpw"});
    EXPECT_TRUE(FindWithDialog("bank"));
    ASSERT_TRUE(app.LogOut());
    LogInAs("gwen", "pw", {"Bank\tgwen\tpw"});
    // F3 for another user opens the dialog, empty, instead of repeating.
    DialogScript script;
    script.Then([&](HWND d) {
        EXPECT_EQ("", ControlText(d, IDC_FINDTEXT));
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(FindNextEntry(main));
    EXPECT_EQ(0, SelectedCount());
}

}  // namespace
