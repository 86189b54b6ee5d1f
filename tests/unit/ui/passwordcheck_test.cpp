// Which new master passwords are asked about before they are taken.
#include <gtest/gtest.h>

#include <string.h>

#include "ui/passwordcheck.h"

namespace {

// Sorts master passwords into short, of one kind of character, or not weak, and checks that a
// question exists exactly for the weak ones. Length is judged before variety: nine characters of
// four kinds are still short, while ten of two kinds pass.
TEST(PasswordCheck, ShortOrOneKindIsWeak) {
    struct Case {
        const char* password;
        PasswordWeakness expected;
    } cases[] = {
        {"", PasswordShort},
        {"a", PasswordShort},
        {"Ab1!Ab1!x", PasswordShort},            // 9 of four kinds
        {"Ab1!Ab1!xy", PasswordNotWeak},         // 10 of four kinds
        {"abcdefghij", PasswordOneKind},
        {"ABCDEFGHIJKLMNOP", PasswordOneKind},
        {"0123456789", PasswordOneKind},
        {"!@#$%^&*()", PasswordOneKind},
        {"          ", PasswordOneKind},         // spaces are signs too
        {"\xe9\xe8\xe0\xf9\xe7\xe9\xe8\xe0\xf9\xe7", PasswordOneKind},
        {"abcdefghiJ", PasswordNotWeak},
        {"abcdefghi1", PasswordNotWeak},
        {"correct horse battery", PasswordNotWeak},
        {"1234567890a", PasswordNotWeak},
    };
    for (const Case& c : cases) {
        // Names the password in a failure of either check below.
        SCOPED_TRACE(c.password);
        EXPECT_EQ(c.expected, MasterPasswordWeakness(c.password));
        const char* question = WeakPasswordQuestion(MasterPasswordWeakness(c.password));
        EXPECT_EQ(c.expected == PasswordNotWeak, question == nullptr);
    }
}

TEST(PasswordCheck, EachQuestionSaysWhyAndAsks) {
    // The search needs a question that is not null, which the table above checks for both weak
    // results.
    EXPECT_NE(nullptr, strstr(WeakPasswordQuestion(PasswordShort), "shorter than 10 characters"));
    EXPECT_NE(nullptr, strstr(WeakPasswordQuestion(PasswordOneKind), "one kind of character"));
    // PasswordNotWeak is left out because it has no question to search.
    for (PasswordWeakness w : {PasswordShort, PasswordOneKind})
        EXPECT_NE(nullptr, strstr(WeakPasswordQuestion(w), "Use it anyway?"));
}

}  // namespace
