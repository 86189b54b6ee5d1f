// Helpers of the safe codec tests: scratch directories, whole-file reads and
// writes, entry lists, and an independent one-piece writer of safe records.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "safe/stringlist.h"

typedef std::vector<std::string> Entries;

// A fresh, empty directory removed with everything in it afterwards.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    std::string path;  // ends with the path separator
    // The unique temporary file the directory is named after, kept until
    // the directory is gone so that no other test program is given the name.
    std::string reserved;
    std::string File(const std::string& name) const { return path + name; }
    std::string Subdir(const std::string& name) const;  // created; ends with the separator
};

// Names of the files in dir, sorted.
std::vector<std::string> FileNames(const std::string& dir);
bool ReadWholeFile(const std::string& path, std::string* bytes);
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

void FillList(StringList& list, const Entries& entries);
Entries ListItems(const StringList& list);

// An entry of three fields as a strong safe of layout 2 holds it: an empty
// web address and notes, an id made of n and a fixed time.
std::string FullEntry(const std::string& classic, size_t n);
Entries FullEntries(const Entries& classic);
// The first three fields of each entry.
Entries ClassicFields(const Entries& entries);
// Code-page text (Windows-1252 here, the system's code page under Wine) as
// the UTF-8 the program holds.
std::string Utf8Of(const std::string& codePage);
Entries Utf8Entries(const Entries& codePage);

// The unsigned 32-bit little-endian number at bytes[at].
uint32_t LittleU32(const std::string& bytes, size_t at);

// The entries joined with CR LF, as the safe's plaintext (NUL not included).
std::string JoinedText(const Entries& entries);
// The complete safe file for plaintext (its NUL already in it), built in one
// piece with single-block AES and one CRC over the zero-padded text.
std::string ReferenceRecord(const std::string& plaintext, const char* password);
// Same, with a plainLength field that may differ from the text's length.
std::string ReferenceRecordWithLength(const std::string& plaintext, uint32_t plainLength, const char* password);
// The padded plaintext of a safe file, decrypted in one piece; empty when the
// record cannot be found.
std::string DecryptRecord(const std::string& file, const char* password);

// Random entries of valid fields (0 to 259 bytes, none of tab, CR, LF, NUL),
// deterministic for a seed, whose plaintext (with NUL) is exactly plainLength
// bytes (at least 3).
Entries EntriesOfPlainLength(uint32_t plainLength, uint32_t seed);
