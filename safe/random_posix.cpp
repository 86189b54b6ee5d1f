// The kernel's cryptographic generator on POSIX systems.
#include "safe/passwordgen.h"

#include <unistd.h>

namespace {

// getentropy gives at most 256 bytes a call.
bool SystemFill(void*, uint8_t* out, uint32_t count) {
    while (count > 0) {
        uint32_t n = count < 256 ? count : 256;
        if (getentropy(out, n) != 0) return false;
        out += n;
        count -= n;
    }
    return true;
}

}  // namespace

RandomSource SystemRandomSource() {
    RandomSource source = {SystemFill, nullptr};
    return source;
}
