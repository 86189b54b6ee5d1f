// A settings key of the test's own under both real hives, named after the
// running test so that tests run side by side never share values. The key is
// removed before and after each test.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "settings/settingsstore.h"

class TestKeyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        productName = std::string(info->test_suite_name()) + "." + info->name();
        testRoot = "Software\\HushcabinetTest\\" + productName;
        keyPath = testRoot + "\\1.x";
        RemoveKeys();
        store.BuildKeyPath("HushcabinetTest", productName.c_str(), "1");
        ASSERT_EQ(std::string(store.keyPath), keyPath);
    }
    void TearDown() override {
        EXPECT_FALSE(store.keyOpen);
        RemoveKeys();
    }

    void RemoveKeys() {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeA(root, testRoot.c_str());
            RegDeleteKeyA(root, testRoot.c_str());
        }
    }

    bool KeyExists(HKEY root) {
        HKEY key;
        if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

    // Sets a value directly, as another writer would.
    void PutRaw(HKEY root, const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // Reads a value directly; false when the key or the value is missing.
    bool GetRaw(HKEY root, const char* name, DWORD* type, std::string* bytes) {
        HKEY key;
        if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        char data[1024];
        DWORD size = sizeof data;
        LONG result = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS) return false;
        bytes->assign(data, size);
        return true;
    }

    // A value stored as this store's numbers are: REG_NONE, 4 bytes.
    bool GetNumber(HKEY root, const char* name, int32_t* value) {
        DWORD type = 0xFFFF;
        std::string bytes;
        if (!GetRaw(root, name, &type, &bytes)) return false;
        EXPECT_EQ(type, (DWORD)REG_NONE) << name;
        EXPECT_EQ(bytes.size(), 4u) << name;
        if (bytes.size() != 4) return false;
        memcpy(value, bytes.data(), 4);
        return true;
    }

    std::string productName;
    std::string testRoot;
    std::string keyPath;
    SettingsStore store;
};
