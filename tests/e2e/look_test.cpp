// How the program presents itself: the sort arrow in the list's header, the
// version resource and manifest that Windows names and styles it by, and
// every dialog laid out without overlaps at 96 and at 144 DPI (with a
// screenshot of each at both).
#include "tests/e2e/hushcabinet.h"

#include <commctrl.h>

#include <utility>

namespace {

// The tests rely on there being three rows, and the DPI test types the first one into the editor.
const std::vector<Entry> ThreeEntries = {
    MakeEntry("Bank", "zed", "pw-bank"),
    MakeEntry("apple", "Mike", "a1"),
    MakeEntry("Zoo", "alpha", "Secret9"),
};

class Look : public HushcabinetTest {};

// The arrow flags of the three columns as one text, for example "-, v, -".
std::string Arrows(HWND list) {
    std::string out;
    for (int column = 0; column < 3; ++column) {
        int format = ListHeaderFormat(list, column);
        if (column) out += ", ";
        // This test must come first: -1 has every bit set and would otherwise read as "both". No
        // expected text contains "?" or "both", so either one fails the wait.
        if (format == -1)
            out += "?";
        else if ((format & HDF_SORTUP) && (format & HDF_SORTDOWN))
            out += "both";
        else
            out += (format & HDF_SORTUP) ? "^" : (format & HDF_SORTDOWN) ? "v" : "-";
    }
    return out;
}

bool WaitForArrows(const App& app, const std::string& expected) {
    return WaitFor([&] { return Arrows(app.list) == expected; }, 5000);
}

TEST_F(Look, TheSortArrowFollowsEveryHeaderClickTheStoredSortAndARestart) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
    // The number is twice the column plus 1 for descending: column 1 descending gives 2 * 1 + 1 =
    // 3.
    ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Last_Sort", 3));   // user name, descending
    App& first = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&first, "alice", "pw", 3));
    EXPECT_TRUE(WaitForArrows(first, "-, v, -")) << Arrows(first.list) << " after log-in";

    // Each step depends on the one before. A click on a new column sorts ascending, and a second
    // click on the same column turns it round. Column 1 starts out descending, yet comes back
    // ascending after clicks elsewhere.
    const std::pair<int, const char*> clicks[] = {
        {0, "^, -, -"}, {0, "v, -, -"}, {2, "-, -, ^"}, {1, "-, ^, -"}, {1, "-, v, -"}, {2, "-, -, ^"}};
    for (const auto& click : clicks) {
        ASSERT_TRUE(ClickListHeader(first.list, click.first));
        EXPECT_TRUE(WaitForArrows(first, click.second))
            << Arrows(first.list) << " after a click on column " << click.first;
    }
    Snap("password-ascending");
    // The last click left column 2 ascending. The program has to end here so that the second run
    // can start from what this one stored.
    ASSERT_TRUE(Exit(&first));

    App& second = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&second, "alice", "pw", 3));
    EXPECT_TRUE(WaitForArrows(second, "-, -, ^")) << Arrows(second.list) << " after a restart";
}

std::string VersionString(const std::vector<char>& block, const char* name) {
    // Points into block after the query, so the text is copied into a string before returning.
    char* value = NULL;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), (void**)&value, &length) || !value)
        return "<none>";
    // The length may count the closing zero. "1.0" reported as 4 characters is cut to 3, since a
    // std::string holding the zero would not equal "1.0".
    return std::string(value, length && value[length - 1] == '\0' ? length - 1 : length);
}

TEST_F(Look, TheFileNamesItsProductVersionAndMakerAndAsksForStylesAndDpi) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(exePath.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(exePath.c_str(), 0, size, block.data()));
    EXPECT_EQ("Nimbrook Hushcabinet", VersionString(block, "ProductName"));
    EXPECT_EQ("Nimbrook", VersionString(block, "CompanyName"));
    EXPECT_EQ("1.0", VersionString(block, "ProductVersion"));
    EXPECT_EQ("1.0", VersionString(block, "FileVersion"));
    EXPECT_NE(std::string::npos, VersionString(block, "FileDescription").find("Hushcabinet"));
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    // The root block holds the version as binary numbers, apart from the strings above, so the two
    // can disagree and both are checked.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", (void**)&fixed, &length) && fixed);
    // The major number sits in the high word and the minor in the low one: 1.0 is 0x00010000.
    EXPECT_EQ(MAKELONG(0, 1), (LONG)fixed->dwProductVersionMS);   // 1.0
    EXPECT_EQ(0u, fixed->dwProductVersionLS);

    // The manifest: read as the loader reads it.
    HMODULE image = LoadLibraryExA(exePath.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(image);
    // Type 24 is RT_MANIFEST, and id 1 is the one Windows uses for a program's own manifest.
    HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_TRUE(found) << "no application manifest";
    const char* text = (const char*)LockResource(LoadResource(image, found));
    // Resource data has no closing zero, so its size is passed. The copy must be made before
    // FreeLibrary, which unmaps the text.
    std::string manifest(text, SizeofResource(image, found));
    FreeLibrary(image);
    // The parts are matched letter for letter, so even a change of quotes or spacing in the
    // manifest fails here.
    for (const char* part :
         {"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "level=\"asInvoker\"",
          ">true</dpiAware>", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
          "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"})
        EXPECT_NE(std::string::npos, manifest.find(part)) << "the manifest lacks " << part;

    // And the running program has the version 6 controls.
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    // The manifest only asks for version 6; the path of the loaded module tells which one the
    // process got.
    std::string controls = ModulePathOf(app.pid, "comctl32.dll");
    // The search below is case-sensitive and paths are not. The cast keeps bytes above 127 from
    // reaching tolower as negative numbers.
    for (char& c : controls) c = (char)tolower((unsigned char)c);
    EXPECT_NE(std::string::npos, controls.find("common-controls_6595b64144ccf1df_6."))
        << "the program's common controls are " << controls;
}

// Dots per inch for the programs started from now on in this prefix; the
// value that was there comes back when the guard goes.
class DpiSetting {
public:
    explicit DpiSetting(DWORD dpi) {
        // The old value must be read before Write replaces it.
        had = ReadDword(&original);
        Write(dpi);
    }
    ~DpiSetting() {
        // A value that was not there is deleted again, not set to a default, so that later
        // programs find the registry as it was.
        if (had)
            Write(original);
        else
            RegDeleteKeyValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels");
    }

private:
    static bool ReadDword(DWORD* value) {
        DWORD size = sizeof *value;
        return RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels",
                            RRF_RT_REG_DWORD, NULL, value, &size) == ERROR_SUCCESS;
    }
    static void Write(DWORD value) {
        RegSetKeyValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", REG_DWORD,
                        &value, sizeof value);
    }
    bool had;
    DWORD original = 96;
};

// The caller sets dialog; CollectChild fills controls, through the pointer passed as its LPARAM.
struct ChildLayout {
    HWND dialog;
    std::vector<std::pair<int, RECT>> controls;   // id and client-relative rectangle
};

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    ChildLayout* layout = (ChildLayout*)param;
    // EnumChildWindows also visits children of children. Those lie inside their parent control and
    // would count as overlaps, so they are skipped, as are hidden controls. TRUE keeps the
    // enumeration going.
    if (GetParent(child) != layout->dialog || !IsWindowVisible(child)) return TRUE;
    RECT rect;
    GetWindowRect(child, &rect);
    // GetWindowRect gives screen coordinates. The rectangle is converted as two points, its top
    // left and bottom right corners.
    MapWindowPoints(NULL, layout->dialog, (POINT*)&rect, 2);
    layout->controls.push_back(std::make_pair(GetDlgCtrlID(child), rect));
    return TRUE;
}

// Every visible control lies inside the client area, and no two overlap.
::testing::AssertionResult LaidOutCleanly(HWND dialog) {
    ChildLayout layout = {dialog, {}};
    EnumChildWindows(dialog, CollectChild, (LPARAM)&layout);
    // Without this, a dialog whose controls were not found would pass as having no overlaps.
    if (layout.controls.size() < 2) return ::testing::AssertionFailure() << "no controls found";
    RECT client;
    GetClientRect(dialog, &client);
    for (size_t i = 0; i < layout.controls.size(); ++i) {
        const RECT& a = layout.controls[i].second;
        // A client rectangle starts at 0, 0, so its right and bottom are its width and height. A
        // control that ends exactly on the edge still fits.
        if (a.left < 0 || a.top < 0 || a.right > client.right || a.bottom > client.bottom)
            return ::testing::AssertionFailure() << "control " << layout.controls[i].first
                                                 << " reaches out of the dialog";
        // Starting at i + 1 compares each pair once and no control with itself.
        for (size_t j = i + 1; j < layout.controls.size(); ++j) {
            RECT both;
            // Controls that only touch do not overlap: one from 10 to 50 beside one from 50 to 90
            // has an empty intersection.
            if (IntersectRect(&both, &a, &layout.controls[j].second))
                return ::testing::AssertionFailure() << "controls " << layout.controls[i].first
                                                     << " and " << layout.controls[j].first
                                                     << " overlap";
        }
    }
    return ::testing::AssertionSuccess();
}

int ClientWidth(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return client.right;
}

TEST_F(Look, EveryDialogScalesWithTheScreenAt96And144Dpi) {
    // Both passes must open the dialogs in the same order, since the widths are compared by index.
    std::vector<int> widths[2];   // of each dialog, in the order opened, at 96 and at 144
    const DWORD dpis[] = {96, 144};
    for (int pass = 0; pass < 2; ++pass) {
        // Set before the program starts and kept until the pass ends. The destructor also runs
        // when an ASSERT leaves the test early.
        DpiSetting setting(dpis[pass]);
        const std::string at = std::to_string(dpis[pass]) + "dpi-";
        // Removes the safe made in the first pass, so that "alice" can be a new user again; the
        // program is then copied in afresh.
        MakeEmptyDirectory(dir);
        ASSERT_TRUE(CopyFileTo(HushcabinetExe(), exePath));
        // Column widths kept from the pass before would replace the first-run widths checked
        // below.
        DeleteSettingsKey();
        App& app = *NewApp();
        HWND login = NULL;
        ASSERT_TRUE(StartToLogin(&app, &login));

        // An ASSERT in here leaves only the lambda. A missing dialog then adds no width, which the
        // size comparison after the loop notices.
        auto check = [&](HWND dialog, const std::string& name) {
            ASSERT_TRUE(dialog) << name << " at " << dpis[pass];
            EXPECT_TRUE(LaidOutCleanly(dialog)) << name << " at " << dpis[pass];
            widths[pass].push_back(ClientWidth(dialog));
            // Painted first, so that the screenshot does not catch a half-drawn dialog.
            EXPECT_TRUE(PaintNow(dialog));
            Snap(at + name);
        };
        check(login, "login");
        HWND newUser = OpenNewUserDialog(app, login);
        check(newUser, "new-user");
        std::string user = "alice";
        ASSERT_TRUE(FillPasswordDialog(newUser, &user, "pw", "pw"));
        ASSERT_TRUE(WaitForLoggedIn(app, true));

        PostCommand(app.main, CmdAbout);
        HWND about = WaitForDialog(app.pid, AboutCaption);
        check(about, "about");
        ClickButton(about, IDOK);
        ASSERT_TRUE(WaitForWindowGone(about));

        PostCommand(app.main, CmdSetPassword);
        HWND setPassword = WaitForDialog(app.pid, SetPasswordCaption);
        check(setPassword, "set-password");
        ClickButton(setPassword, IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(setPassword));

        PostCommand(app.main, CmdAddEntry);
        HWND editor = WaitForEditor(app, true);
        check(editor, "editor");
        ASSERT_TRUE(FillEditorAndOk(editor, ThreeEntries[0]));
        ASSERT_TRUE(WaitForRowCount(app, 1));
        ASSERT_TRUE(ClickListRow(app.list, 0));
        // First-run columns of 100 pixels at 96 DPI, grown with the DPI.
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ((int)dpis[pass] * 100 / 96, ListColumnWidth(app.list, column));
        EXPECT_TRUE(PaintNow(app.main));
        Snap(at + "main-window");
        ASSERT_TRUE(Exit(&app));
    }
    // An ASSERT, because the loop below uses one index for both vectors.
    ASSERT_EQ(widths[0].size(), widths[1].size());
    for (size_t i = 0; i < widths[0].size(); ++i) {
        // The cast comes before the division; whole numbers would turn 450 / 300 into 1.
        double ratio = (double)widths[1][i] / widths[0][i];
        // 144 / 96 is 1.5, with a tenth allowed either way for rounding. A dialog 300 wide may
        // become 406 to 494; one that did not scale gives 1.0 and fails.
        EXPECT_TRUE(ratio > 1.35 && ratio < 1.65)
            << "dialog " << i << " is " << widths[0][i] << " wide at 96 DPI and " << widths[1][i]
            << " at 144";
    }
}

}  // namespace
