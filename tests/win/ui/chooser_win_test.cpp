// The chooser of the entry to type, in a real window: what it shows (never
// a password), which row starts selected, and which entry it hands back.
#include <windows.h>
#include <commctrl.h>

#include "res/resource.h"
#include "tests/win/ui/uiharness.h"
#include "ui/ui.h"

namespace {

// Runs ChooseEntry against a logged-in safe of three entries and checks both the open dialog and
// the answer it gives. A test queues its steps in a DialogScript and then calls ChooseEntry, which
// returns when a step has ended the dialog. The steps read and change the list through list-view
// messages, and the checks after the call judge the result. Rows and entries are numbered apart: a
// row is a place in the offered array, while the chosen value is the entry number stored at that
// place.
class ChooserTest : public UiTest {
protected:
    // The fields are description, user name and password, parted by tabs. Their places here, Bank
    // 0, Mail 1 and Shop 2, are the numbers the tests offer.
    void SetUp() override {
        UiTest::SetUp();
        LogInAs("anna", "pw", {"Bank\tanna01\tb4nk!", "Mail\tanna\tm41l", "Shop\tbuyer\tsh0p"});
    }
    static HWND List(HWND chooser) { return GetDlgItem(chooser, IDC_CHOOSERLIST); }
    static std::string Cell(HWND list, int row, int column) {
        // Starts empty, so a cell for which the list writes nothing reads as "".
        char text[300] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
        return text;
    }
    static bool Selected(HWND list, int row) {
        // The list answers with the state bits named in the last argument; the mask here leaves
        // the selected bit alone.
        return (SendMessageA(list, LVM_GETITEMSTATE, (WPARAM)row, LVIS_SELECTED) & LVIS_SELECTED) !=
               0;
    }
    static void SelectOnly(HWND list, int row) {
        LVITEMA item = {};
        // The mask limits both messages to these two bits. Row -1 addresses all rows, so the first
        // message clears any earlier selection and the second then marks the one row.
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = 0;
        SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
    }
};

TEST_F(ChooserTest, ItShowsDescriptionsAndUserNamesInTheOrderGivenTheFirstSelected) {
    // Row 0 is entry 2 and row 1 is entry 0, so a chooser that handed back the row number would
    // fail the check for 2 below.
    const uint32_t offered[] = {2, 0};   // Shop, Bank
    DialogScript script;
    script.Then([&](HWND d) {
        EXPECT_EQ("Type Into \"Shop - Sign In\"", WindowText(d));
        EXPECT_EQ(main, GetWindow(d, GW_OWNER));
        EXPECT_EQ("&Type", ControlText(d, IDOK));
        EXPECT_EQ("Cancel", ControlText(d, IDCANCEL));
        // The low four bits of a button's style hold its type.
        EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongA(GetDlgItem(d, IDOK), GWL_STYLE) & 0x0F);
        HWND list = List(d);
        EXPECT_EQ(list, GetFocus());
        HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
        EXPECT_EQ(2, (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
        ASSERT_EQ(2, (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        EXPECT_EQ("Shop", Cell(list, 0, 0));
        EXPECT_EQ("buyer", Cell(list, 0, 1));
        EXPECT_EQ("Bank", Cell(list, 1, 0));
        EXPECT_EQ("anna01", Cell(list, 1, 1));
        // Column 2 lies one past the two columns the header counted, so a password put behind the
        // visible ones would be looked for too.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column) {
                std::string cell = Cell(list, row, column);
                EXPECT_TRUE(cell != "sh0p" && cell != "b4nk!") << row << " " << column;
            }
        EXPECT_TRUE(Selected(list, 0));
        EXPECT_FALSE(Selected(list, 1));
        Click(d, IDOK);
    });
    // No entry has the number 99, so a result that was never written shows.
    uint32_t chosen = 99;
    EXPECT_TRUE(ChooseEntry(main, L"Type Into \"Shop - Sign In\"", offered, 2, 0, &chosen));
    EXPECT_EQ(2u, chosen) << "the entry behind the first row";
    EXPECT_TRUE(script.Finished());
}

TEST_F(ChooserTest, TheChosenRowsEntryOrNothingOnCancelOrWithNoRowSelected) {
    const uint32_t offered[] = {0, 1, 2};
    uint32_t chosen = 99;
    {
        DialogScript script;
        script.Then([&](HWND d) {
            SelectOnly(List(d), 1);
            Click(d, IDOK);
        });
        EXPECT_TRUE(ChooseEntry(main, L"Pick", offered, 3, 0, &chosen));
        EXPECT_EQ(1u, chosen);
    }
    {
        DialogScript script;
        script.Then([&](HWND d) { Click(d, IDCANCEL); });
        // The first block left 1 here; set back, so that the check below proves Cancel leaves the
        // caller's value alone.
        chosen = 99;
        EXPECT_FALSE(ChooseEntry(main, L"Pick", offered, 3, 0, &chosen));
        EXPECT_EQ(99u, chosen);
    }
    {
        // OK with no row selected chooses nothing: the Cancel after it is
        // what ends the dialog.
        DialogScript script;
        script.Then([&](HWND d) {
            // The state is zero and the mask names the selected bit, so this takes the selection
            // from all rows and leaves the focus where it is.
            LVITEMA item = {};
            item.stateMask = LVIS_SELECTED;
            SendMessageA(List(d), LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            Click(d, IDCANCEL);
        });
        EXPECT_FALSE(ChooseEntry(main, L"Pick", offered, 3, 0, &chosen));
    }
}

TEST_F(ChooserTest, TheClosestRowStartsSelectedAndADisabledOwnerStaysDisabled) {
    const uint32_t offered[] = {0, 1, 2};
    // The owner disabled as another open dialog of the program leaves it.
    EnableWindow(main, FALSE);
    DialogScript script;
    script.Then([&](HWND d) {
        HWND list = List(d);
        EXPECT_FALSE(Selected(list, 0));
        EXPECT_TRUE(Selected(list, 2));
        Click(d, IDOK);
    });
    uint32_t chosen = 99;
    // The argument before the result is the row to start selected, here the last of three.
    EXPECT_TRUE(ChooseEntry(main, L"Pick", offered, 3, 2, &chosen));
    EXPECT_EQ(2u, chosen);
    EXPECT_TRUE(script.Finished());
    // A modal dialog disables its owner while it runs. Afterwards the owner must be as it was
    // found, or it would take input under the other dialog that disabled it.
    EXPECT_FALSE(IsWindowEnabled(main)) << "the chooser gave the owner back enabled";
    EnableWindow(main, TRUE);
}

// No entry matched: no row starts selected, OK or Enter picks nothing, and
// the caption keeps the window's title as it is, full-width letters too.
TEST_F(ChooserTest, WithNoneClosestNoRowIsSelectedAndTheCaptionKeepsItsForm) {
    const uint32_t offered[] = {0, 1, 2};
    const wchar_t caption[] = L"No Entry Matches \"\xFF22\xFF41\xFF4E\xFF4B\"";
    DialogScript script;
    script.Then([&](HWND d) {
        // As the title bar and other programs read it: the ANSI dialog's
        // own answer to WM_GETTEXT would pass it through the code page.
        wchar_t shown[64] = L"";
        InternalGetWindowText(d, shown, 64);
        EXPECT_TRUE(wcscmp(caption, shown) == 0) << "the caption lost its full-width letters";
        HWND list = List(d);
        for (int row = 0; row < 3; ++row) EXPECT_FALSE(Selected(list, row)) << row;
        // The search starts before the first row, and an answer of -1 means that no row is
        // selected.
        EXPECT_EQ(-1, (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED));
        // Sent, not posted, so the OK has been handled by the time the next line looks at the
        // window.
        SendMessageA(d, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindowVisible(d)) << "OK with no row chose one";
        SelectOnly(list, 2);
        Click(d, IDOK);
    });
    uint32_t chosen = 99;
    // A starting row equal to the count, 3 of 3, stands for no closest entry.
    EXPECT_TRUE(ChooseEntry(main, caption, offered, 3, 3, &chosen));
    EXPECT_EQ(2u, chosen);
    EXPECT_TRUE(script.Finished());
}

}  // namespace
