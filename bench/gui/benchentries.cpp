/*
 * Produces made-up login records from one pseudo-random stream and supplies a byte comparison for
 * ordering text. MakeBenchEntries seeds the generator and passes it by reference through
 * Description, UserName and Password, so a record continues where the previous one stopped.
 * Adding, dropping or reordering a draw, or resizing a table, therefore changes the data that
 * follows for the same seed.
 */
#include "bench/gui/benchentries.h"

#include <stdio.h>
#include <string.h>

namespace {

// xorshift32: small, fast and the same everywhere.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // n must be above zero. The remainder is taken unsigned, so the result lies in 0 to n - 1: a
    // draw of 17 with n = 5 gives 2.
    int Below(int n) { return (int)(Next() % (uint32_t)n); }
    template <size_t N>
    const char* Pick(const char* const (&items)[N]) { return items[Below((int)N)]; }
};

const char* const Services[] = {
    "Northwind Bank", "Contoso Mail", "Fabrikam VPN", "Tailspin Airlines", "Litware Cloud",
    "Adventure Works Shop", "Proseware Forum", "Wingtip Toys", "Lucerne Publishing",
    "Margie's Travel", "City Power & Light", "Alpine Ski House", "Blue Yonder Insurance",
    "Coho Winery", "Humongous Insurance", "Trey Research Wiki", "Woodgrove Savings",
    "Graphic Design Institute", "School of Fine Art", "Relecloud Storage", "Fourth Coffee",
    "Datum Corporation", "Southridge Video", "Wide World Importers", "Consolidated Messenger"};
const char* const Kinds[] = {
    "checking", "savings", "online banking", "web mail", "admin console", "account",
    "customer portal", "billing", "support desk", "staging server", "family plan",
    "work login", "old account", "2FA backup", "API key", "router admin", "Wi-Fi"};
const char* const Domains[] = {
    "example.com", "example.org", "example.net", "mail.example.com", "corp.example.com",
    "home.example", "school.example.edu"};
const char* const FirstNames[] = {
    "anna", "ben", "carla", "dmitri", "elena", "farid", "grace", "hiro", "ines", "jonas",
    "kofi", "lena", "marco", "nadia", "oscar", "priya", "quinn", "rosa", "sven", "tara",
    "ulrich", "vera", "wei", "ximena", "yusuf", "zoe"};
const char* const LastNames[] = {
    "smith", "garcia", "mueller", "rossi", "novak", "kowalski", "tanaka", "okafor",
    "johansson", "dubois", "silva", "kim", "nguyen", "horvat", "oconnor", "petrov"};
// Leaves out I, O, l, 0 and 1, which are easily mistaken for one another.
const char PasswordChars[] =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!#$%&*+-=?@^_~.,;:";

std::string Number(Random& random, int below) {
    char text[16];
    snprintf(text, sizeof text, "%d", random.Below(below));
    return text;
}

std::string Description(Random& random) {
    std::string out;
    switch (random.Below(5)) {
    case 0: out = std::string(random.Pick(Services)) + " " + random.Pick(Kinds); break;
    case 1: out = std::string(random.Pick(Services)); break;
    case 2: out = std::string("https://") + random.Pick(Domains) + "/login"; break;
    case 3: out = std::string(random.Pick(Kinds)) + " - " + random.Pick(Services); break;
    default:
        out = std::string(random.Pick(Services)) + " (" + random.Pick(Kinds) + " #" +
              Number(random, 100) + ")";
        break;
    }
    return out;
}

std::string UserName(Random& random) {
    std::string first = random.Pick(FirstNames), last = random.Pick(LastNames);
    switch (random.Below(6)) {
    case 0: return first + "." + last + "@" + random.Pick(Domains);
    case 1: return first.substr(0, 1) + last + Number(random, 1000);
    case 2: return first + "_" + last;
    case 3: {
        std::string up = first;
        // The shift works because the first names all start with a lowercase ASCII letter: "anna"
        // becomes "Anna".
        up[0] = (char)(up[0] - 'a' + 'A');
        return up + last.substr(0, 1) + Number(random, 100);
    }
    case 4: return last + "." + first + Number(random, 10);
    default: return first + Number(random, 10000) + "@" + random.Pick(Domains);
    }
}

std::string Password(Random& random) {
    // Below(17) gives 0 to 16, so a password has 8 to 24 characters. strlen leaves out the closing
    // zero byte, which therefore can't be picked.
    int length = 8 + random.Below(17);
    std::string out;
    for (int i = 0; i < length; ++i) out += PasswordChars[random.Below((int)strlen(PasswordChars))];
    return out;
}

}  // namespace

std::vector<BenchEntry> MakeBenchEntries(int count, uint32_t seed) {
    // xorshift turns zero into zero and would repeat it forever, so seed 0 is replaced by 1 and
    // yields the same entries as seed 1.
    Random random = {seed ? seed : 1};
    std::vector<BenchEntry> entries;
    entries.reserve((size_t)count);
    for (int i = 0; i < count; ++i) {
        BenchEntry entry;
        entry.description = Description(random);
        entry.user = UserName(random);
        entry.password = Password(random);
        entries.push_back(entry);
    }
    return entries;
}

// memcmp compares bytes as unsigned, so 0xE9 sorts after 'z' (0x7A). If the shared length matches,
// the shorter string comes first: "ann" before "anna". Zero bytes inside a string are compared
// too, because the lengths come from size().
int CompareBytes(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int r = memcmp(a.data(), b.data(), n);
    if (r != 0) return r < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}
