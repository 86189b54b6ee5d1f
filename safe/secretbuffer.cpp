/*
 * Grows by malloc, copy and wipe, because realloc could free the old block with its bytes still in
 * it.
 */
#include "safe/secretbuffer.h"

#include <stdlib.h>
#include <string.h>

#include "safe/securezero.h"

bool SecretBuffer::Reserve(size_t more) {
    // Strictly more, to leave the terminator its byte: 255 used of 256 cannot take 1 more, so
    // capacity becomes 769.
    if (capacity - length > more) return true;
    size_t wanted = capacity * 2 + more + 256;
    char* bigger = static_cast<char*>(malloc(wanted));
    if (bigger == nullptr) return false;
    if (data != nullptr) {
        memcpy(bigger, data, length);
        WipeAndFree(data, capacity);
    }
    data = bigger;
    capacity = wanted;
    return true;
}

bool SecretBuffer::Append(const char* p, size_t n) {
    if (!Reserve(n)) return false;
    memcpy(data + length, p, n);
    length += n;
    data[length] = '\0';
    return true;
}

void SecretBuffer::Release() {
    WipeAndFree(data, capacity);
    // Reset so that the destructor may follow an explicit call.
    data = nullptr;
    length = capacity = 0;
}
