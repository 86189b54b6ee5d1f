/*
 * Makes lists of invented login entries for a benchmark and supplies a byte-order string
 * comparison. MakeBenchEntries draws a description, user name and password for each entry from one
 * Random, which the helpers take by reference, so each draw moves on the state that the next one
 * sees. MakeStrongBenchEntries starts from that list, then adds web addresses and some notes and
 * swaps some fields for non-ASCII text. CompareBytes stands apart and uses no random state.
 */
#include "bench/gui/benchentries.h"

#include <stdio.h>
#include <string.h>

namespace {

// xorshift32: small, fast and the same everywhere.
struct Random {
    // Must start non-zero: shifts and XORs of zero give zero, so Next would return 0 for ever.
    // Both Make functions replace a zero seed with 1.
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to n - 1. n must be positive, as zero would divide by zero.
    int Below(int n) { return (int)(Next() % (uint32_t)n); }
    // N is deduced from the array, so a longer or shorter table needs no other edit, but the same
    // seed then picks different strings.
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
// Leaves out I, O, l, 0 and 1, which are easily confused with one another.
const char PasswordChars[] =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!#$%&*+-=?@^_~.,;:";

std::string Number(Random& random, int below) {
    // Room for any 32-bit int, at most 11 characters with its sign, plus the terminator.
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
    // Takes the remaining value, 4, and gives for example "Contoso Mail (billing #42)".
    default:
        out = std::string(random.Pick(Services)) + " (" + random.Pick(Kinds) + " #" +
              Number(random, 100) + ")";
        break;
    }
    return out;
}

std::string UserName(Random& random) {
    // Both names are drawn before the form is chosen, even though the default form drops the last
    // name.
    std::string first = random.Pick(FirstNames), last = random.Pick(LastNames);
    switch (random.Below(6)) {
    case 0: return first + "." + last + "@" + random.Pick(Domains);
    // "anna", "smith" and 42 give "asmith42".
    case 1: return first.substr(0, 1) + last + Number(random, 1000);
    case 2: return first + "_" + last;
    case 3: {
        std::string up = first;
        // This arithmetic works only on a lowercase ASCII letter, so each entry in FirstNames must
        // begin with one.
        up[0] = (char)(up[0] - 'a' + 'A');
        return up + last.substr(0, 1) + Number(random, 100);
    }
    case 4: return last + "." + first + Number(random, 10);
    default: return first + Number(random, 10000) + "@" + random.Pick(Domains);
    }
}

std::string Password(Random& random) {
    // Below(17) gives 0 to 16, so lengths run from 8 to 24.
    int length = 8 + random.Below(17);
    std::string out;
    // strlen leaves out the terminator, so no NUL can get into a password.
    for (int i = 0; i < length; ++i) out += PasswordChars[random.Below((int)strlen(PasswordChars))];
    return out;
}

const char* const Hosts[] = {
    "northwind.example", "contoso.example.com", "fabrikam.example.net", "tailspin.example.org",
    "litware.example", "wingtip.example.com", "woodgrove.example"};
const char* const Paths[] = {"/login", "/account", "/signin?next=/", "/sso", "/", "/user/settings"};
const char* const WideDescriptions[] = {
    "Почта Яндекс", "Τράπεζα Πειραιώς", "微信 账户", "Café Müller Bestellung", "Банк онлайн",
    "Σχολή Καλών Τεχνών", "楽天 カード", "Librería Española"};
const char* const WideUsers[] = {
    "дмитрий.петров", "ελένη", "王伟", "zoë.dubois", "jürgen", "наталья_k", "さくら", "søren"};
const char* const WidePasswords[] = {
    "пароль-Крепкий7", "Κωδικός!42", "密码安全9x", "Grüße🔑2024", "çaVa#Très5"};
const char* const NoteLines[] = {
    "Recovery codes: 4821-9930 7713-0582 6620-1147", "Security question: first school",
    "PIN at the bank is not this password", "Shared with the family, ask before changing",
    "Заметка: сменить пароль в марте", "Account number 00-1234-5678-9", "Σημείωση: δεύτερος λογαριασμός",
    "二段階認証はアプリで", "Support line +1 555 0100, ext. 42"};

}  // namespace

std::vector<BenchEntry> MakeStrongBenchEntries(int count, uint32_t seed) {
    std::vector<BenchEntry> entries = MakeBenchEntries(count, seed);
    // Its own sequence, so that the three fields start as MakeBenchEntries's.
    Random random = {(seed ^ 0x5bd1e995u) ? (seed ^ 0x5bd1e995u) : 1};
    for (size_t i = 0; i < entries.size(); ++i) {
        BenchEntry& entry = entries[i];
        std::string host = random.Pick(Hosts);
        std::string address = "https://" + host + random.Pick(Paths);
        while (address.size() < 20) address += "x";
        if (address.size() > 40) address.resize(40);
        entry.webAddress = address;
        // Entries 0, 3, 6 and so on get one to four note lines, which may repeat. The newline goes
        // before each line but the first, so none trails.
        if (i % 3 == 0) {
            int lines = 1 + random.Below(4);
            for (int n = 0; n < lines; ++n) entry.notes += (n ? "\n" : "") + std::string(random.Pick(NoteLines));
        }
        // Values 0 to 2 each replace or rebuild one field, so about three entries in ten get
        // non-ASCII text, and never in more than one of these fields.
        switch (random.Below(10)) {
        case 0: entry.description = random.Pick(WideDescriptions); break;
        case 1: entry.user = std::string(random.Pick(WideUsers)) + Number(random, 1000); break;
        case 2: entry.password = random.Pick(WidePasswords); break;
        default: break;
        }
    }
    return entries;
}

std::vector<BenchEntry> MakeBenchEntries(int count, uint32_t seed) {
    Random random = {seed ? seed : 1};
    std::vector<BenchEntry> entries;
    // count must not be negative, because the cast would turn it into a huge size.
    entries.reserve((size_t)count);
    for (int i = 0; i < count; ++i) {
        BenchEntry entry;
        // The order of these three calls is part of the result: swapping them hands each helper
        // different random values.
        entry.description = Description(random);
        entry.user = UserName(random);
        entry.password = Password(random);
        entries.push_back(entry);
    }
    return entries;
}

int CompareBytes(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    // memcmp compares unsigned bytes, so "Z" (90) sorts before "a" (97) and bytes above 127 come
    // after ASCII. If either string is empty, n is 0 and the lengths decide.
    int r = memcmp(a.data(), b.data(), n);
    if (r != 0) return r < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    // When one string is a prefix of the other the shorter comes first: "ab" against "abc" gives
    // -1.
    return a.size() < b.size() ? -1 : 1;
}
