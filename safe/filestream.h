// The C runtime's buffered binary files behind SafeFile, shared by both
// platform forms of the file boundary; only seeking and flushing to the disk
// differ between them.
#pragma once
#include <stdio.h>
#include "safe/fileio.h"

struct SafeFile {
    FILE* stream;
};

// Takes an open stream (or null) into a SafeFile; null, and the stream
// closed, when memory runs out.
SafeFile* WrapStream(FILE* stream);
SafeFile* StreamOpenRead(const char* path);
SafeFile* StreamOpenWrite(const char* path);
size_t StreamRead(SafeFile* f, void* p, size_t n);
size_t StreamWrite(SafeFile* f, const void* p, size_t n);
bool StreamClose(SafeFile* f);
