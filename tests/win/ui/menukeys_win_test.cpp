// Every menu item whose command has a key shows that key after its label,
// and no item shows a key it does not have; every item, label and button
// has an access key of its own: read from the program's own menus,
// accelerator table and dialog templates.
#include <windows.h>
#include <gtest/gtest.h>

#include <ctype.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "res/resource.h"

namespace {

// The accelerators that carry a command of their own, beside the menu's.
const std::map<int, int> KeyTwins = {
    {CmdLogInKey, CmdLogIn},
    {CmdAddEntryKey, CmdAddEntry},
    {CmdDeleteKey, CmdDeleteEntries},
    {CmdHideKey, CmdHide},
};

// How a key is named in a menu: "Ctrl+B", "Ctrl+Shift+V", "Del", "F3".
std::string KeyName(const ACCEL& accel) {
    std::string name;
    if (accel.fVirt & FCONTROL) name += "Ctrl+";
    if (accel.fVirt & FALT) name += "Alt+";
    if (accel.fVirt & FSHIFT) name += "Shift+";
    WORD key = accel.key;
    if (key == VK_DELETE) return name + "Del";
    if (key == VK_RETURN) return name + "Enter";
    if (key >= VK_F1 && key <= VK_F24) return name + "F" + std::to_string(key - VK_F1 + 1);
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return name + (char)key;
    return name + "#" + std::to_string(key);
}

// The menu command each key runs, with the key's name.
std::map<int, std::string> KeysByCommand() {
    std::map<int, std::string> keys;
    HACCEL table = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_ACCELERATORS));
    EXPECT_NE(nullptr, table);
    if (!table) return keys;
    int count = CopyAcceleratorTableA(table, nullptr, 0);
    std::vector<ACCEL> accels(count);
    CopyAcceleratorTableA(table, accels.data(), count);
    DestroyAcceleratorTable(table);
    for (const ACCEL& accel : accels) {
        int command = accel.cmd;
        auto twin = KeyTwins.find(command);
        if (twin != KeyTwins.end()) command = twin->second;
        keys[command] = KeyName(accel);
    }
    return keys;
}

struct Item {
    std::string label, hint;   // the hint after code 8; "" when none
    int command;
};

void CollectItems(HMENU menu, std::vector<Item>* items) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            CollectItems(sub, items);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == (UINT)-1) continue;   // a separator
        char text[128] = "";
        GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        std::string whole = text;
        size_t cut = whole.find('\b');
        Item item = {whole.substr(0, cut), cut == std::string::npos ? "" : whole.substr(cut + 1),
                     (int)id};
        items->push_back(item);
    }
}

std::vector<Item> MenuItems(int menuId) {
    std::vector<Item> items;
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(menuId));
    EXPECT_NE(nullptr, menu) << menuId;
    if (!menu) return items;
    CollectItems(menu, &items);
    DestroyMenu(menu);
    return items;
}

TEST(MenuKeys, EveryItemWithAKeyShowsItAndNoOtherKeyIsShown) {
    const std::map<int, std::string> keys = KeysByCommand();
    ASSERT_FALSE(keys.empty());
    // Keys that reach a command without the accelerator table: the list
    // turns Enter into Edit Entry.
    const std::map<int, std::map<int, std::string>> otherKeys = {
        {IDR_ROWMENU, {{CmdEditEntry, "Enter"}}},
    };
    int shown = 0;
    for (int menuId : {IDR_MAINMENU, IDR_ROWMENU, IDR_TRAYMENU}) {
        auto extra = otherKeys.find(menuId);
        for (const Item& item : MenuItems(menuId)) {
            SCOPED_TRACE("menu " + std::to_string(menuId) + ", \"" + item.label + "\"");
            std::string expected;
            auto key = keys.find(item.command);
            if (key != keys.end()) expected = key->second;
            if (extra != otherKeys.end()) {
                auto other = extra->second.find(item.command);
                if (other != extra->second.end()) expected = other->second;
            }
            EXPECT_EQ(expected, item.hint);
            if (!item.hint.empty()) ++shown;
        }
    }
    EXPECT_GE(shown, 10) << "the menus show hardly any keys: not read as the program shows them";
}

TEST(MenuKeys, TheRowMenusEditEntryShowsEnter) {
    std::vector<Item> items = MenuItems(IDR_ROWMENU);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(CmdEditEntry, items[0].command);
    EXPECT_EQ("&Edit Entry...", items[0].label);
    EXPECT_EQ("Enter", items[0].hint);
}

// The access key of a label: the letter after a single '&', upper-cased; 0
// when there is none ("&&" shows an ampersand).
char AccessKey(const std::string& label) {
    for (size_t i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        return (char)toupper((unsigned char)label[i + 1]);
    }
    return 0;
}

TEST(MenuKeys, AccessKeysAreReadAsTheMenuShowsThem) {
    EXPECT_EQ('X', AccessKey("E&xit"));
    EXPECT_EQ('L', AccessKey("&Log In..."));
    EXPECT_EQ(0, AccessKey("Save && Close"));
    EXPECT_EQ(0, AccessKey("Restore"));
    EXPECT_EQ('C', AccessKey("Save && &Close"));
}

// Each popup of a menu is one list of keys: an item with none, or one that
// another item of the same popup already has, cannot be reached by its key.
void ExpectUniqueKeys(HMENU menu, const std::string& where, int* items) {
    std::map<char, std::string> taken;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[128] = "";
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        ASSERT_TRUE(GetMenuItemInfoA(menu, (UINT)i, TRUE, &info));
        if (info.fType & MFT_SEPARATOR) continue;
        GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        std::string label = text;
        label = label.substr(0, label.find('\b'));
        SCOPED_TRACE(where + " \"" + label + "\"");
        char key = AccessKey(label);
        EXPECT_NE(0, key) << "no access key";
        if (key) {
            auto other = taken.find(key);
            EXPECT_TRUE(other == taken.end())
                << "the key " << key << " is also \"" << (other != taken.end() ? other->second : "") << "\"'s";
            taken[key] = label;
        }
        ++*items;
        if (info.hSubMenu) ExpectUniqueKeys(info.hSubMenu, where + " > " + label, items);
    }
}

TEST(MenuKeys, EveryItemOfEveryMenuHasAnAccessKeyOfItsOwn) {
    const struct {
        int id;
        const char* name;
    } menus[] = {{IDR_MAINMENU, "menu bar"}, {IDR_ROWMENU, "row menu"}, {IDR_TRAYMENU, "icon menu"}};
    for (const auto& m : menus) {
        HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m.id));
        ASSERT_NE(nullptr, menu) << m.name;
        int items = 0;
        if (m.id == IDR_MAINMENU) {
            ExpectUniqueKeys(menu, m.name, &items);
        } else {
            // The popup's own title never shows; its items do.
            ASSERT_NE(nullptr, GetSubMenu(menu, 0));
            ExpectUniqueKeys(GetSubMenu(menu, 0), m.name, &items);
        }
        EXPECT_GE(items, 3) << m.name << ": read as the program shows it";
        DestroyMenu(menu);
    }
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// In every dialog each label and button has a key of its own, and a
// label's key leads to the control after it. OK and Cancel answer Enter
// and Esc; the About box's web address is a name, not a command word.
TEST(DialogKeys, EveryLabelAndButtonHasAnAccessKeyOfItsOwn) {
    const struct {
        int id;
        const char* name;
    } dialogs[] = {{IDD_LOGIN, "log-in"},       {IDD_NEWPASSWORD, "new password"},
                   {IDD_ENTRY, "entry editor"}, {IDD_FIND, "Find"},
                   {IDD_OPTIONS, "Options"}};
    for (const auto& d : dialogs) {
        HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(d.id), nullptr,
                                         QuietDialogProc, 0);
        ASSERT_NE(nullptr, dialog) << d.name;
        std::map<char, std::string> taken;
        int labelled = 0;
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            std::string cls = ClassOf(c), text = TextOf(c);
            int id = GetDlgCtrlID(c);
            bool button = !_stricmp(cls.c_str(), "Button");
            bool label = !_stricmp(cls.c_str(), "Static") && !text.empty();
            if (!button && !label) continue;
            if (button && (id == IDOK || id == IDCANCEL)) continue;
            SCOPED_TRACE(std::string(d.name) + " \"" + text + "\"");
            char key = AccessKey(text);
            EXPECT_NE(0, key) << "no access key";
            if (!key) continue;
            ++labelled;
            EXPECT_TRUE(taken.find(key) == taken.end()) << "the key " << key << " is taken twice";
            taken[key] = text;
            if (label) {
                HWND next = GetWindow(c, GW_HWNDNEXT);
                ASSERT_NE(nullptr, next) << "the label is the last control";
                EXPECT_TRUE(GetWindowLongA(next, GWL_STYLE) & WS_TABSTOP)
                    << "the control after the label takes no focus: " << ClassOf(next);
            }
        }
        EXPECT_GE(labelled, 1) << d.name;
        DestroyWindow(dialog);
    }
}

}  // namespace
