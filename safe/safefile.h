// The safe file: the entries of one user, encrypted under the key derived
// from the master password, framed with lengths and a checksum.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "safe/pathtext.h"  // a safe's path is taken apart with it
#include "safe/sha256.h"
#include "safe/stringlist.h"

struct SafeFormat;  // safe/strongsafe.h
struct StrongKeyParams;  // safe/strongkey.h

const uint32_t SafeChunkSize = 0x100000;
// The longest field a safe keeps, in bytes, and a buffer that holds one
// with its terminator. A load drops an entry with a longer field.
const uint32_t MaxFieldLength = 260;
const uint32_t FieldBufferSize = MaxFieldLength + 1;
extern const char EmptySafeText[];  // 75 bytes and a NUL
// What a safe's file name has after the user name.
const char SafeSuffix[] = ".SAFE";
const size_t SafeSuffixLength = sizeof SafeSuffix - 1;

// The safe of userName beside the executable, into a 260-byte buffer; in
// the fallback folder when the executable's path cannot be had or the safe's
// path would be longer than 258 characters. A save works at every such path.
void SafePathFor(const char* userName, char* out);
bool SafeExists(const char* userName);
bool DeleteSafe(const char* userName);

// The codec on a plain list and path. SaveSafeFile writes entries atomically
// and leaves the old file untouched on any failure, in the 1.0 format unless
// format says strong. LoadSafeFile verifies the whole file; with
// keepEntries it also replaces entries, in the same pass, once the file
// verified (see the failure rules in safefile.cpp). It reads either format, found by the file's first bytes.
bool SaveSafeFile(const char* path, const StringList& entries, const char* password,
                  const SafeFormat* format = nullptr);
// With dropped, the number of entries left out for a field longer than the
// limit is stored there whenever the file verified; with format, the format
// of the file that verified.
// held says, as in fileio.h, that a file could not be read because another
// program held it; so do the other calls below that take it.
bool LoadSafeFile(const char* path, const char* password, bool keepEntries, StringList& entries,
                  uint32_t* dropped = nullptr, SafeFormat* format = nullptr, bool* held = nullptr);
bool SafeFileExists(const char* path, bool* held = nullptr);
// Whether the safe at path opens with password in exactly format (the same
// key parameters and salt) and holds exactly entries, in their order.
bool SafeFileHolds(const char* path, const char* password, const SafeFormat& format,
                   const StringList& entries, bool* held = nullptr);

// The length and SHA-256 of a file's bytes: enough to tell whether a safe
// still holds exactly the bytes it held, without keeping them.
struct SafeDigest {
    bool known = false;
    uint64_t length = 0;
    uint8_t sha[Sha256Size] = {};
};
bool SameDigest(const SafeDigest& a, const SafeDigest& b);

// The two halves of SaveSafeFile, for callers that must look between them.
// WriteSafeTempFile encodes entries into a new temporary file whose path it
// stores in tempPath (PathBufferSize bytes), and the digest of the bytes it
// wrote in digest when not null; on failure nothing is left behind.
// ReplaceSafeFrom puts a verified copy of that file in the place of the
// safe at path in one step; the temporary file stays for the caller.
bool WriteSafeTempFile(const StringList& entries, const char* password, char* tempPath,
                       SafeDigest* digest, const SafeFormat* format = nullptr, bool* held = nullptr);
bool ReplaceSafeFrom(const char* tempPath, const char* path, const char* password, bool* held = nullptr);
// Writes the safe at path again under newPassword, its plaintext byte for
// byte (entries a load would leave out included), replacing it in one step
// through a verified copy beside it. Nothing changes unless it is done. A
// strong file stays strong at its own costs (raised to the floor, see
// strongkey.h) with a new salt; a 1.0 file becomes strong when toStrong is
// given, at its costs with a new salt, and stays 1.0 otherwise.
enum RekeyResult {
    RekeyDone,
    RekeyRefused,  // it does not open with oldPassword (or is damaged)
    RekeyFailed,   // it could not be read or the copy could not be put in its place
};
RekeyResult RekeySafeFile(const char* path, const char* oldPassword, const char* newPassword,
                          bool* held = nullptr, const StrongKeyParams* toStrong = nullptr);
// Creates a new empty file beside path, named "~" and four hex digits, with
// the permissions of the file at path, and stores its path in sibling
// (PathBufferSize bytes).
bool CreateSiblingFile(const char* path, char* sibling, bool* held = nullptr);
