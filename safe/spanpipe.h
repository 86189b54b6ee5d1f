// A record's ciphertext read from its file and decrypted a span at a time,
// the reading and the decryption on a thread of their own: while one span
// is read and decrypted on one core, the caller's thread hands the text of
// the ones before to their reader.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct SafeFile;  // safe/fileio.h

// What a reader of plaintext is handed: n bytes at text, in order, each
// span once.
typedef void (*PlaintextFeed)(void* context, const char* text, size_t n);

// The size of a span but the last: a multiple of every cipher's block.
const size_t PipeSpanSize = 256 * 1024;

// Decrypts the n bytes at span in place; last says that no span follows.
// False when the cipher failed.
typedef bool (*SpanDecrypt)(void* context, uint8_t* span, size_t n, bool last);

// Reads the next `bytes` bytes of f in spans, has decrypt decrypt each one
// and hands the first textBytes of the decrypted bytes to feed (when not
// null). With overlap, the reading and decrypt run on a thread of their
// own (on this one when none can be started), and f and decryptContext
// belong to it until this returns. True when every byte was read and decrypted.
bool PipeSpans(SafeFile* f, uint64_t bytes, uint64_t textBytes, SpanDecrypt decrypt, void* decryptContext,
               PlaintextFeed feed, void* feedContext, bool overlap);
