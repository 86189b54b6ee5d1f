// The parts of a path, found in its text alone.
#pragma once

// Just after the last ':' or '\\' (or '/' in the POSIX form) of path.
const char* LastPathComponent(const char* path);
// Everything of path before LastPathComponent, its separator included, into
// dir (PathBufferSize bytes); the current folder when path names none.
void FolderOf(const char* path, char* dir);
// The same by the separators the file system itself takes ('/' as well on
// Windows, '/' alone on POSIX): the folder a file created beside path ends
// up in, whichever way path was written.
void DirectoryOf(const char* path, char* dir);
