// What makes a new master password weak: it is short, or made of one kind of
// character only (lower-case letters, upper-case letters, digits, or the
// rest). Such a password is asked about before it is taken.
#pragma once
#include <stdint.h>

const uint32_t WeakPasswordLength = 10;  // fewer characters than this is weak

enum PasswordWeakness { PasswordNotWeak, PasswordShort, PasswordOneKind };
PasswordWeakness MasterPasswordWeakness(const char* password);
// The question for a weak password, NUL-terminated; null for one that is not.
const char* WeakPasswordQuestion(PasswordWeakness weakness);
