// Which web addresses are handed to the browser.
#include <gtest/gtest.h>

#include "ui/webaddress.h"

namespace {

TEST(WebAddress, OnlyHttpAndHttpsOpen) {
    struct Case {
        const char* address;
        WebAddressVerdict verdict;
    };
    const Case cases[] = {
        {"http://example.com/", WebAddressOpens},
        {"https://example.com/login?next=%2F", WebAddressOpens},
        {"HTTPS://EXAMPLE.COM", WebAddressOpens},
        {"hTtP://example.com", WebAddressOpens},
        {"https://b\xC3\xA4nk.example/\xD0\xB2\xD1\x85\xD0\xBE\xD0\xB4", WebAddressOpens},
        {"", WebAddressEmpty},
        {"https:", WebAddressEmpty},
        {"http:", WebAddressEmpty},
        {"example.com", WebAddressNoScheme},
        {"www.example.com/a:b", WebAddressNoScheme},
        {"://example.com", WebAddressNoScheme},
        {"1http://example.com", WebAddressNoScheme},
        {"file:///C:/Windows/System32/calc.exe", WebAddressOtherScheme},
        {"FILE://server/share", WebAddressOtherScheme},
        {"javascript:alert(1)", WebAddressOtherScheme},
        {"mailto:alice@example.com", WebAddressOtherScheme},
        {"ms-settings:", WebAddressOtherScheme},
        {"httpx://example.com", WebAddressOtherScheme},
        {"http+file://example.com", WebAddressOtherScheme},
        {"C:\\Windows\\notepad.exe", WebAddressOtherScheme},
        {"\\\\server\\share", WebAddressNoScheme},
        {" https://example.com", WebAddressBlankAround},
        {"\thttps://example.com", WebAddressBlankAround},
        {" file:///C:/x", WebAddressBlankAround},
        {"https://example.com/a b", WebAddressBlankAround},
        {"https://example.com\x7F", WebAddressBlankAround},
        {"\x01http://example.com", WebAddressBlankAround},
    };
    for (const Case& c : cases) {
        // Puts the address into a failure message, since many rows share a verdict.
        SCOPED_TRACE(c.address);
        EXPECT_EQ(c.verdict, JudgeWebAddress(c.address));
    }
}

}  // namespace
