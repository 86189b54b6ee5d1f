/*
 * Gives tests the file, registry and shell operations they need around a running program. Narrow
 * paths turn into UTF-16 in WidePath before most file calls, and names that Windows returns come
 * back through Utf8Path, so a name outside the code page survives the round trip. Settings go
 * through one pair of helpers that open the key, move raw bytes and close it again, with the typed
 * readers and writers on top. Shell links are read and written through COM, which is started and
 * ended within each call. Failures come back as false or an empty string, and no state is kept
 * between calls.
 */
#include "tests/e2e/driver_system.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlguid.h>
#include <shobjidl.h>
#include <stdio.h>
#include <string.h>

#include "tests/e2e/driver_internal.h"

// ---- Paths -----------------------------------------------------------------

std::string WindowsPath(const char* path) {
    std::string out;
    // Only a leading slash gets the drive: "/tmp/a" becomes "Z:\tmp\a", while "tmp/a" becomes
    // "tmp\a" and stays relative.
    if (path[0] == '/') out = "Z:";
    for (const char* p = path; *p; ++p) out += (*p == '/') ? '\\' : *p;
    return out;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    // A separator already at the end is kept, so "C:\" and "a" give "C:\a" and not a doubled
    // backslash.
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
    return dir + "\\" + name;
}

std::wstring WidePath(const std::string& path) {
    for (UINT codePage : {(UINT)CP_UTF8, (UINT)CP_ACP}) {
        // The strict flag makes the UTF-8 attempt fail on bytes that are no UTF-8, and that
        // failure leads to the code page. Without it the bad bytes would be replaced and the
        // second attempt never reached.
        DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        int units = MultiByteToWideChar(codePage, flags, path.c_str(), -1, NULL, 0);
        if (units <= 0) continue;
        // The length -1 makes units include the terminating null, so an empty path still gives 1
        // and returns as an empty string from the first round.
        std::vector<wchar_t> wide((size_t)units);
        MultiByteToWideChar(codePage, flags, path.c_str(), -1, wide.data(), units);
        return std::wstring(wide.data());
    }
    return std::wstring();
}

std::string Utf8Path(const wchar_t* path) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, path, -1, NULL, 0, NULL, NULL);
    if (bytes <= 0) return std::string();
    std::vector<char> utf8((size_t)bytes);
    WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8.data(), bytes, NULL, NULL);
    return std::string(utf8.data());
}

// A directory of that name does not count as a file here.
bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    FILE* f = _wfopen(WidePath(path).c_str(), L"rb");
    if (!f) return false;
    // Cleared only once the file is open, so a failed open leaves the caller's bytes as they were.
    bytes->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    fclose(f);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    FILE* f = _wfopen(WidePath(path).c_str(), L"wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, since buffered bytes may reach the disk only then.
    return fclose(f) == 0 && ok;
}

// Works depth first, because RemoveDirectoryW takes only an empty directory. A dir that does not
// exist passes through without effect.
static void DeleteTree(const std::string& dir) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WidePath(JoinPath(dir, "*")).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!wcscmp(found.cFileName, L".") || !wcscmp(found.cFileName, L"..")) continue;
            std::string path = JoinPath(dir, Utf8Path(found.cFileName));
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(path);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(WidePath(path).c_str());
            }
        } while (FindNextFileW(search, &found));
        // The search handle must be closed before the directory is removed, as an open one keeps
        // the directory in use.
        FindClose(search);
    }
    SetFileAttributesW(WidePath(dir).c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(WidePath(dir).c_str());
}

// Tries the full path first and climbs only when a parent is missing. With just C:\a present,
// "C:\a\b\c" fails, the call for "C:\a\b" succeeds, and then c is created.
bool MakeDirectories(const std::string& dir) {
    if (CreateDirectoryW(WidePath(dir).c_str(), NULL)) return true;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return true;
    size_t cut = dir.find_last_of("\\/");
    if (error != ERROR_PATH_NOT_FOUND || cut == std::string::npos || cut == 0) return false;
    return MakeDirectories(dir.substr(0, cut)) && CreateDirectoryW(WidePath(dir).c_str(), NULL);
}

bool MakeEmptyDirectory(const std::string& dir) {
    DeleteTree(dir);
    return MakeDirectories(dir);
}

bool CopyFileTo(const std::string& from, const std::string& to) {
    // FALSE lets the copy replace an existing target.
    return CopyFileW(WidePath(from).c_str(), WidePath(to).c_str(), FALSE) != 0;
}

bool WaitForFile(const std::string& path, int timeoutMs) {
    return WaitFor([&] { return FileExists(path); }, timeoutMs);
}

bool WaitForFileGone(const std::string& path, int timeoutMs) {
    // Waits until nothing of that name is left, so a directory there keeps it waiting, unlike a
    // test with FileExists.
    return WaitFor([&] { return GetFileAttributesW(WidePath(path).c_str()) == INVALID_FILE_ATTRIBUTES; },
                   timeoutMs);
}

// ---- Registry --------------------------------------------------------------

const char SettingsKeyPath[] = "Software\\Nimbrook\\Nimbrook Hushcabinet\\1.x";

// Results are ignored, so a key that is not there does no harm.
void DeleteSettingsKey() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, SettingsKeyPath);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKeyPath);
    RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKeyPath);
    RegDeleteKeyA(HKEY_CURRENT_USER, SettingsKeyPath);
}

// Hands back the raw bytes, including a string's stored null. A value over 4096 bytes does not fit
// the buffer and reads as a failure; data and type are set only on success.
static bool QueryValue(HKEY hive, const char* name, std::string* data, DWORD* type) {
    HKEY key;
    if (RegOpenKeyExA(hive, SettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[4096];
    DWORD size = sizeof buffer, valueType = 0;
    LONG result = RegQueryValueExA(key, name, NULL, &valueType, (BYTE*)buffer, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    data->assign(buffer, size);
    if (type) *type = valueType;
    return true;
}

bool ReadSettingNumber(HKEY hive, const char* name, int32_t* value, DWORD* type) {
    std::string data;
    // Any type of 4 bytes is accepted, so a caller that cares must look at type, which may be set
    // even when the size is wrong.
    if (!QueryValue(hive, name, &data, type) || data.size() != 4) return false;
    memcpy(value, data.data(), 4);
    return true;
}

bool ReadSettingString(HKEY hive, const char* name, std::string* value) {
    std::string data;
    DWORD type = 0;
    if (!QueryValue(hive, name, &data, &type) || type != REG_SZ) return false;
    // Cuts at the first null: the 4 stored bytes of "abc" give end 3. With no null, end is npos
    // and the whole data is taken.
    size_t end = data.find('\0');
    *value = data.substr(0, end);
    return true;
}

// Creates the key when it is missing, so a write works right after DeleteSettingsKey.
static bool SetValue(HKEY hive, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    if (RegCreateKeyExA(hive, SettingsKeyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS) return false;
    LONG result = RegSetValueExA(key, name, 0, type, (const BYTE*)data, size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool WriteSettingNumber(HKEY hive, const char* name, int32_t value, DWORD type) {
    return SetValue(hive, name, type, &value, 4);
}

bool WriteSettingString(HKEY hive, const char* name, const std::string& value) {
    // The extra byte stores the terminating null, as REG_SZ data should have.
    return SetValue(hive, name, REG_SZ, value.c_str(), (DWORD)value.size() + 1);
}

static const char DesktopKeyPath[] = "Control Panel\\Desktop";

bool ReadLogPixels(int* dpi) {
    DWORD value = 0, size = sizeof value, type = 0;
    // The type filter makes a value that is no DWORD fail, and dpi then stays untouched.
    if (RegGetValueA(HKEY_CURRENT_USER, DesktopKeyPath, "LogPixels", RRF_RT_REG_DWORD, &type,
                     &value, &size) != ERROR_SUCCESS)
        return false;
    *dpi = (int)value;
    return true;
}

bool WriteLogPixels(int dpi) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, DesktopKeyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return false;
    DWORD value = (DWORD)dpi;
    LONG result = RegSetValueExA(key, "LogPixels", 0, REG_DWORD, (const BYTE*)&value, sizeof value);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool DeleteLogPixels() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, DesktopKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return true;
    LONG result = RegDeleteValueA(key, "LogPixels");
    RegCloseKey(key);
    // What matters is that the value is absent, so one that was never there counts as deleted.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// ---- Shell -----------------------------------------------------------------

std::string StartupFolder() {
    char path[MAX_PATH];
    // Any result but S_OK gives an empty string.
    if (SHGetFolderPathA(NULL, CSIDL_STARTUP, NULL, 0, path) != S_OK) return std::string();
    return path;
}

bool ReadShortcutTarget(const std::string& linkPath, std::string* target,
                        std::string* arguments) {
    std::wstring widePath = WidePath(linkPath);
    // A thread that already has COM running gets S_FALSE, which still counts as a success and
    // needs its own CoUninitialize. Only a failed call must not be paired with one, hence the test
    // at the end.
    HRESULT init = CoInitialize(NULL);
    IShellLinkW* link = NULL;
    IPersistFile* file = NULL;
    bool ok = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   (void**)&link))) {
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) &&
            SUCCEEDED(file->Load(widePath.c_str(), STGM_READ))) {
            wchar_t path[MAX_PATH];
            path[0] = L'\0';
            wchar_t words[MAX_PATH];
            words[0] = L'\0';
            // The item list names the target as the shell resolves it, in
            // UTF-16; Wine keeps the link's plain path in the code page.
            LPITEMIDLIST items = NULL;
            wchar_t listed[MAX_PATH];
            // listed holds a path only when fromList is true; otherwise the plain path is used.
            bool fromList = SUCCEEDED(link->GetIDList(&items)) && items && SHGetPathFromIDListW(items, listed);
            // The shell allocates the item list and the caller must free it.
            if (items) CoTaskMemFree(items);
            // The raw path keeps environment variables unexpanded. This call must succeed even
            // when the item list already named the target.
            if (SUCCEEDED(link->GetPath(path, MAX_PATH, NULL, SLGP_RAWPATH)) &&
                (!arguments || SUCCEEDED(link->GetArguments(words, MAX_PATH)))) {
                *target = Utf8Path(fromList ? listed : path);
                if (arguments) *arguments = Utf8Path(words);
                ok = true;
            }
        }
        // Both interfaces are released before COM is ended, and file is null when QueryInterface
        // failed.
        if (file) file->Release();
        link->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
}

bool CreateShortcut(const std::string& linkPath, const std::string& target,
                    const std::string& arguments) {
    WCHAR widePath[MAX_PATH];
    // Unlike the reader, this takes linkPath in the code page, as the ANSI link interface does
    // target and arguments. A path that does not fit MAX_PATH with its null fails here, before COM
    // is started.
    if (!MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, widePath, MAX_PATH)) return false;
    HRESULT init = CoInitialize(NULL);
    IShellLinkA* link = NULL;
    IPersistFile* file = NULL;
    bool ok = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   (void**)&link))) {
        // The order matters: Save writes what the link object holds at that moment, so target and
        // arguments are set before it. Empty arguments are left unset.
        if (SUCCEEDED(link->SetPath(target.c_str())) &&
            (arguments.empty() || SUCCEEDED(link->SetArguments(arguments.c_str()))) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) &&
            SUCCEEDED(file->Save(widePath, TRUE)))
            ok = true;
        if (file) file->Release();
        link->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
}
