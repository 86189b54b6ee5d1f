/*
 * Puts binary C streams behind heap records; each record an open call returns needs one
 * StreamClose, which frees it.
 */
#include "safe/filestream.h"

#include <stdlib.h>

SafeFile* WrapStream(FILE* stream) {
    if (stream == nullptr) return nullptr;
    SafeFile* f = (SafeFile*)malloc(sizeof(SafeFile));
    if (f == nullptr) {
        fclose(stream);
        return nullptr;
    }
    f->stream = stream;
    return f;
}

SafeFile* StreamOpenRead(const char* path) { return WrapStream(fopen(path, "rb")); }
SafeFile* StreamOpenWrite(const char* path) { return WrapStream(fopen(path, "wb")); }

size_t StreamRead(SafeFile* f, void* p, size_t n) { return fread(p, 1, n, f->stream); }
size_t StreamWrite(SafeFile* f, const void* p, size_t n) { return fwrite(p, 1, n, f->stream); }

bool StreamClose(SafeFile* f) {
    // fclose writes out what is still buffered, so a failed write may show only here.
    bool ok = fclose(f->stream) == 0;
    free(f);
    return ok;
}
