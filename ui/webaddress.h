// Which web addresses of an entry the program hands to the browser: only
// http: and https: ones, so that an address saved in an entry can never run
// a program, open a file or reach any other handler the system knows.
// Portable: the opening itself is the caller's.
#pragma once

enum WebAddressVerdict {
    WebAddressOpens,      // http: or https:, with something after the scheme
    WebAddressEmpty,      // nothing to open
    WebAddressNoScheme,   // no "scheme:" at its start
    WebAddressOtherScheme,  // file:, javascript:, mailto: and every other
    WebAddressBlankAround,  // space or a control character before or in it
};

// What address (UTF-8, as the entry holds it) is: the scheme's letter case
// does not matter; nothing may come before it, not even a space.
WebAddressVerdict JudgeWebAddress(const char* address);
