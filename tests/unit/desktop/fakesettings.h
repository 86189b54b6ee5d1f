// A settings store on the in-memory registry, for the tests of the
// settings that the desktop ties read and write.
#pragma once
#include <gtest/gtest.h>

#include "fakeregistry.h"

class FakeSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseFakeRegistry(&reg);
        PrepareStore(&store);
    }
    FakeRegistry reg;
    SettingsStore store;
};
