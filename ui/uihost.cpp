// The program's table of what the user interface needs of it.
#include "ui/uihost.h"

namespace {
const UiHost* host = nullptr;
}

void SetUiHost(const UiHost* table) {
    host = table;
}

const UiHost* TheUiHost() {
    return host;
}
