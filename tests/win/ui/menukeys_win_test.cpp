// Every menu item whose command has a key shows that key after its label,
// and no item shows a key it does not have: read from the program's own
// menus and accelerator table.
#include <windows.h>
#include <gtest/gtest.h>

#include <map>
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

}  // namespace
