/*
 * Reads an object's handle count through NtQueryObject, whose status is 0 on success; the caller's
 * handle counts too.
 */
#include "tests/e2e/driver_objects.h"

#include <winternl.h>

ULONG OpenHandleCount(HANDLE handle) {
    PUBLIC_OBJECT_BASIC_INFORMATION info = {};
    ULONG length = 0;
    if (NtQueryObject(handle, ObjectBasicInformation, &info, sizeof info, &length) != 0) return 0;
    return info.HandleCount;
}
