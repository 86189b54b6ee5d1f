// A growable buffer for bytes that may be secrets (passwords, a whole CSV
// file of them): every copy it leaves behind, when it grows or ends, is
// wiped before the heap gets it back.
#pragma once
#include <stddef.h>

struct SecretBuffer {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    // Room for more bytes after length, and for a terminator after them.
    bool Reserve(size_t more);
    // Appends n bytes and keeps a terminator after them.
    bool Append(const char* p, size_t n);
    bool Append(char c) { return Append(&c, 1); }
    void Release();

    SecretBuffer() = default;
    ~SecretBuffer() { Release(); }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
};
