/*
 * Sorts a master password by length and kinds of character, and supplies the question for a weak
 * one. Length is judged first, so a short password of one kind counts as short.
 */
#include "ui/passwordcheck.h"

#include <string.h>

namespace {

enum CharacterKind { Lower, Upper, Digit, Other };

// Bytes from 0x80 up count as Other.
CharacterKind KindOf(unsigned char c) {
    if (c >= 'a' && c <= 'z') return Lower;
    if (c >= 'A' && c <= 'Z') return Upper;
    if (c >= '0' && c <= '9') return Digit;
    return Other;
}

}  // namespace

PasswordWeakness MasterPasswordWeakness(const char* password) {
    size_t length = strlen(password);
    if (length < WeakPasswordLength) return PasswordShort;
    CharacterKind first = KindOf((unsigned char)password[0]);
    // One character of another kind than the first settles it: "abcdefghi1" differs at its tenth
    // and is not weak, while ten times "a" runs through to PasswordOneKind.
    for (size_t i = 1; i < length; ++i) {
        if (KindOf((unsigned char)password[i]) != first) return PasswordNotWeak;
    }
    return PasswordOneKind;
}

const char* WeakPasswordQuestion(PasswordWeakness weakness) {
    switch (weakness) {
    case PasswordShort:
        return "This master password is shorter than 10 characters. Whoever gets a copy of the "
               "safe file can try short passwords quickly.\r\n\r\nUse it anyway?";
    case PasswordOneKind:
        return "This master password is made of one kind of character only (only lower-case "
               "letters, only capitals, only digits or only other signs). Whoever gets a copy of "
               "the safe file tries such passwords first.\r\n\r\nUse it anyway?";
    default: return nullptr;
    }
}
