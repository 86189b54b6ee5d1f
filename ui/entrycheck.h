// What an entry field may hold. Entries are stored as fields joined by tabs
// and entries joined by CR LF, with no escape, so neither may appear inside.
#pragma once

// true when text holds no tab, carriage return or line feed.
bool IsStorableEntryField(const char* text);
