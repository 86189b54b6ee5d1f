// The strong safe format: the same text as a 1.0 safe, under a key derived
// with Argon2id (safe/strongkey.h) and encrypted and authenticated with
// AES-256-GCM. All integers unsigned 32-bit little-endian.
//
//   offset  size  field
//   0       4     marker FF FF FF FF (no 1.0 record starts so)
//   4       8     "HCSTRONG"
//   12      4     layout version: 1 (code-page text) or 2 (UTF-8, see
//                 safe/safetext.h); a save writes 2
//   16      4     key derivation, 1: Argon2id (version 0x13)
//   20      4     memory cost in KiB
//   24      4     time cost (passes)
//   28      4     parallelism (lanes)
//   32      16    salt
//   48      4     cipher, 1: AES-256-GCM
//   52      12    nonce, new for every save
//   64      4     plainLength P
//   68      P     the encrypted plaintext
//   68+P    16    GCM tag over the header (bytes 0 to 67) and the text
//   84+P    4     marker FF FF FF FF
//
// The file is exactly P + 88 bytes. Its last four bytes make a 1.0 reader
// look for a record longer than the file, so a 1.0 program refuses it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "safe/sha256.h"
#include "safe/spanpipe.h"
#include "safe/strongkey.h"

struct SafeFile;  // safe/fileio.h
struct StringList;  // safe/stringlist.h

const uint32_t StrongHeaderSize = 68;
const uint32_t StrongOverhead = StrongHeaderSize + 16 + 4;

// How a safe is written: the 1.0 format, or the strong one with its key's
// parameters (the salt stays the same for one master password).
// layout is the strong layout of the file a load read (0 for the 1.0
// format). deleted, when not null, is the caller's list of the records of
// deleted entries: a load of a strong safe adds the file's records to it (a
// union), and a strong save writes it.
struct SafeFormat {
    bool strong = false;
    StrongKeyParams params;
    uint32_t layout = 0;
    StringList* deleted = nullptr;
};
// The strong format with the costs of StrongNewSafeCosts and a new salt.
bool NewStrongFormat(SafeFormat* format);

// Whether bytes (the first n of a file) begin with the strong header's
// marker and name.
bool HasStrongMarker(const uint8_t* bytes, size_t n);
// Whether the file at path begins so; false when it cannot be read (held
// says why, as in fileio.h).
bool IsStrongSafeFile(const char* path, bool* held = nullptr);

// The torn-record rule of the strong format: the file at path begins with
// the strong header, is exactly its plainLength and 88 bytes long and ends
// with the end marker. False for anything else (or when it cannot be read).
bool StrongRecordWhole(const char* path, bool* held = nullptr);

// Encrypts text (plainLength bytes, its NUL included) into a new file at
// path under params, with layout as its layout version; every byte written
// also goes to digest when not null.
bool WriteStrongRecord(const char* path, const char* text, uint64_t plainLength, const char* password,
                       const StrongKeyParams& params, Sha256* digest, bool* held = nullptr,
                       uint32_t layout = 2);
// Decrypts the strong safe open in f, whose first StrongMarkerSize bytes
// (start) were read already, handing the plaintext in spans to feed (when
// not null) before the tag is checked: the caller keeps nothing of it
// unless this returns true. The parameters read go to params when not null,
// the layout version to layout (before the first span is fed). f stays open.
const uint32_t StrongMarkerSize = 12;
bool ReadStrongRecord(SafeFile* f, const uint8_t start[StrongMarkerSize], const char* password,
                      PlaintextFeed feed, void* context, uint32_t* plainLength, StrongKeyParams* params,
                      uint32_t* layout = nullptr);
