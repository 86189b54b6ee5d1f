// Fuzzes the CSV import on files held in memory, against a small safe.
//
// Whatever the input, the plan must keep its promises: every entry to add
// has exactly three fields of UTF-8 of at most 260 characters (UTF-16 units,
// an emoji two) with no CR, LF or NUL, none
// is one the safe holds and none comes twice; every refused row has a line
// number inside the file. An export of the planned entries must plan back
// to exactly those entries, none refused, and so must the entries of seven
// fields planned for a strong safe.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "safe/csventries.h"
#include "safe/codepage.h"
#include "safe/safefile.h"
#include "safe/stringlist.h"

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

void CheckEntry(const char* entry) {
    int tabs = 0;
    size_t field = 0;
    uint32_t n = (uint32_t)strlen(entry);
    for (uint32_t at = 0; at < n;) {
        uint32_t point = 0, used = DecodeUtf8(entry + at, n - at, &point);
        Check(used > 0);
        Check(point != '\r' && point != '\n');
        if (point == '\t') {
            tabs++;
            field = 0;
        } else {
            field += point >= 0x10000 ? 2 : 1;
            Check(field <= MaxFieldLength);  // 260 characters, as UTF-16 counts them
        }
        at += used;
    }
    Check(tabs == 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StringList safe;
    safe.Append("Bank\tfrank\tpw");
    safe.Append("Mail\tm\tp");
    CsvImportPlan plan;
    const char* text = reinterpret_cast<const char*>(data);
    if (PlanCsvImport(text, size, safe, plan) != CsvPlanReady) return 0;

    uint32_t lines = 1;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n' || data[i] == '\r';
    for (uint32_t i = 0; i < plan.refusedCount; ++i) Check(plan.refused[i].line >= 2 && plan.refused[i].line <= lines);

    std::set<std::string> seen;
    for (uint32_t i = 0; i < plan.add.count; ++i) {
        const char* entry = plan.add.GetAt(i);
        CheckEntry(entry);
        Check(strcmp(entry, "Bank\tfrank\tpw") != 0 && strcmp(entry, "Mail\tm\tp") != 0);
        Check(seen.insert(entry).second);
    }

    char* exported = nullptr;
    size_t length = 0;
    Check(ExportCsvText(plan.add, &exported, &length));
    StringList none;
    CsvImportPlan back;
    Check(PlanCsvImport(exported, length, none, back) == CsvPlanReady);
    free(exported);
    Check(back.refusedCount == 0 && back.skipped == 0 && back.add.count == plan.add.count);
    for (uint32_t i = 0; i < plan.add.count; ++i) Check(strcmp(back.add.GetAt(i), plan.add.GetAt(i)) == 0);

    CsvImportPlan full;
    if (PlanCsvImport(text, size, safe, FullFieldCount, full) != CsvPlanReady) abort();
    for (uint32_t i = 0; i < full.add.count; ++i) Check(EntryFieldCount(full.add.GetAt(i)) == FullFieldCount);
    Check(ExportCsvText(full.add, &exported, &length));
    CsvImportPlan fullBack;
    Check(PlanCsvImport(exported, length, none, FullFieldCount, fullBack) == CsvPlanReady);
    free(exported);
    Check(fullBack.refusedCount == 0 && fullBack.skipped == 0 && fullBack.add.count == full.add.count);
    for (uint32_t i = 0; i < full.add.count; ++i) Check(SameShownFields(fullBack.add.GetAt(i), full.add.GetAt(i)));
    return 0;
}
