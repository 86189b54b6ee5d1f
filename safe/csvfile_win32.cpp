// The Win32 form of csvfile.h.
#include "safe/csvfile.h"

#include <windows.h>
#include <stdio.h>

#include "safe/fileio.h"
#include "safe/utf16.h"

namespace {

// The user the program runs as, from the heap (HeapFree it); null when it
// cannot be had.
TOKEN_USER* CurrentUser() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    TOKEN_USER* user = size > 0 ? static_cast<TOKEN_USER*>(HeapAlloc(GetProcessHeap(), 0, size)) : nullptr;
    if (user != nullptr && !GetTokenInformation(token, TokenUser, user, size, &size)) {
        HeapFree(GetProcessHeap(), 0, user);
        user = nullptr;
    }
    CloseHandle(token);
    return user;
}

}  // namespace

bool CsvCreateOwnerOnlyFile(const char* path) {
    wchar_t widePath[WidePathCapacity];
    if (!WideFromUtf8(path, widePath, WidePathCapacity)) return false;
    TOKEN_USER* user = CurrentUser();
    if (user == nullptr) return false;
    PSID sid = user->User.Sid;
    DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    ACL* acl = static_cast<ACL*>(HeapAlloc(GetProcessHeap(), 0, aclSize));
    SECURITY_DESCRIPTOR descriptor;
    // Read, write, delete (the replacing rename needs it) and change its
    // access list: everything but running it, and for no one else. The
    // folder's inherited entries are kept out.
    DWORD rights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE | WRITE_DAC;
    bool ok = acl != nullptr && InitializeAcl(acl, aclSize, ACL_REVISION) &&
              AddAccessAllowedAce(acl, ACL_REVISION, rights, sid) &&
              InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
              SetSecurityDescriptorOwner(&descriptor, sid, FALSE) &&
              SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
              SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    if (ok) {
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
        HANDLE file = CreateFileW(widePath, GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ok = file != INVALID_HANDLE_VALUE;
        if (ok) CloseHandle(file);
    }
    if (acl != nullptr) HeapFree(GetProcessHeap(), 0, acl);
    HeapFree(GetProcessHeap(), 0, user);
    return ok;
}

void CsvCodePageName(char* out, size_t size) {
    UINT codePage = GetACP();
    if (codePage == CP_UTF8)
        snprintf(out, size, "UTF-8");
    else
        snprintf(out, size, "Windows-%u", (unsigned)codePage);
}
