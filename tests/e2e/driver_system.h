// Paths and files, the settings the program keeps in the registry, and the
// shell's Startup folder and links.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "tests/e2e/driver_wait.h"

// ---- Paths -----------------------------------------------------------------

// The driver's paths are UTF-8, as the program's are, so that a test can
// run the program from a folder the code page cannot name; a path that is
// no UTF-8 is taken in the code page, as before. Each path meets Windows
// through the wide calls.
std::wstring WidePath(const std::string& path);
std::string Utf8Path(const wchar_t* path);
// A path as the build gave it (a POSIX path under Wine becomes Z:\...).
std::string WindowsPath(const char* path);
std::string JoinPath(const std::string& dir, const std::string& name);
bool FileExists(const std::string& path);
bool ReadWholeFile(const std::string& path, std::string* bytes);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Deletes dir with everything in it (if it exists) and creates it empty.
bool MakeEmptyDirectory(const std::string& dir);
bool CopyFileTo(const std::string& from, const std::string& to);
bool WaitForFile(const std::string& path, int timeoutMs = DefaultTimeoutMs);
bool WaitForFileGone(const std::string& path, int timeoutMs = DefaultTimeoutMs);

// ---- Registry --------------------------------------------------------------

extern const char SettingsKeyPath[];   // Software\Nimbrook\Nimbrook Hushcabinet\1.x

// Removes the settings key from both hives.
void DeleteSettingsKey();
bool ReadSettingNumber(HKEY hive, const char* name, int32_t* value, DWORD* type = NULL);
bool ReadSettingString(HKEY hive, const char* name, std::string* value);
bool WriteSettingNumber(HKEY hive, const char* name, int32_t value, DWORD type = REG_NONE);
bool WriteSettingString(HKEY hive, const char* name, const std::string& value);

// The display resolution Wine gives programs started from now on
// (HKCU\Control Panel\Desktop, "LogPixels"); deleting it means 96.
bool ReadLogPixels(int* dpi);
bool WriteLogPixels(int dpi);
bool DeleteLogPixels();

// ---- Shell -----------------------------------------------------------------

// The current user's Startup folder.
std::string StartupFolder();
// The target path (and, when asked, the arguments) of a shell link file,
// read through IShellLinkA.
bool ReadShortcutTarget(const std::string& linkPath, std::string* target,
                        std::string* arguments = NULL);
bool CreateShortcut(const std::string& linkPath, const std::string& target,
                    const std::string& arguments = std::string());
