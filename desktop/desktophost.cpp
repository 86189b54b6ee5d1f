#include "desktop/desktophost.h"

namespace {

const DesktopHost* host = nullptr;

}  // namespace

void SetDesktopHost(const DesktopHost* table) {
    host = table;
}

const DesktopHost& TheDesktopHost() {
    return *host;
}
