// The system's cryptographic generator on Windows.
#include "safe/passwordgen.h"

#include <windows.h>
#include <bcrypt.h>

namespace {

bool SystemFill(void*, uint8_t* out, uint32_t count) {
    // With a null algorithm handle this flag is required; it selects the system's preferred
    // generator, so no provider is opened or closed.
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, count, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace

RandomSource SystemRandomSource() {
    RandomSource source = {SystemFill, nullptr};
    return source;
}
