// File > Import... and File > Export...: the entries from and to the CSV
// files that browsers and other password managers read and write.
//
// An import changes nothing until the user has seen what it will do: the
// rows it adds, those it skips as already there, and each row it refuses
// with its line number and why. An export warns first that the file holds
// every password unencrypted, offers the user's Documents folder, writes
// the file for its owner alone, then says in the status bar where the file
// went, so that it can be deleted once used.
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "res/resource.h"
#include "safe/csventries.h"
#include "safe/fileio.h"
#include "safe/securezero.h"
#include "safe/utf16.h"
#include "ui/pathshown.h"
#include "ui/ui.h"
#include "ui/uihost.h"

namespace {

const char ImportCaption[] = "Import";
const char ExportCaption[] = "Export";
const wchar_t CsvFilter[] = L"CSV files (*.csv)\0*.csv\0All files (*.*)\0*.*\0";

void ShowImportError(HWND owner, const char* text) {
    MessageBoxA(owner, text, ImportCaption, MB_OK | MB_ICONERROR);
}

// The path the user chose in the open-file or save-file dialog, as UTF-8
// into path (PathBufferSize bytes, holding the name offered); false when the
// dialog was cancelled. The wide dialog takes any folder's name.
bool ChooseCsvFile(HWND owner, bool save, char* path) {
    wchar_t file[WidePathCapacity], title[16];
    if (!WideFromUtf8(path, file, WidePathCapacity)) file[0] = L'\0';
    if (!WideFromUtf8(save ? ExportCaption : ImportCaption, title, 16)) title[0] = L'\0';
    OPENFILENAMEW choice = {};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = owner;
    choice.lpstrFilter = CsvFilter;
    choice.lpstrFile = file;
    choice.nMaxFile = WidePathCapacity;
    choice.lpstrTitle = title;
    choice.lpstrDefExt = L"csv";
    choice.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    bool chosen = save ? GetSaveFileNameW(&choice) != FALSE : GetOpenFileNameW(&choice) != FALSE;
    return chosen && Utf8FromWide(file, path, PathBufferSize);
}

struct ImportReport {
    const CsvImportPlan* plan;
    const char* fileName;
};

// "N entries will be added from FILE.", the rows skipped, the code page
// the file was read in when it is not UTF-8, the columns no entry keeps,
// what a strong key would keep besides, and the rows refused; from malloc
// (null when memory runs out).
char* ImportSummary(const ImportReport& report) {
    const CsvImportPlan& plan = *report.plan;
    // Room for the file's name, up to MAX_PATH characters of UTF-8.
    char added[PathBufferSize + 60], skipped[160], refused[120], encoding[80], strong[200];
    if (plan.add.count == 0)
        snprintf(added, sizeof added, "No entry will be added from %s.", report.fileName);
    else
        snprintf(added, sizeof added, "%lu entr%s will be added from %s.", (unsigned long)plan.add.count,
                 plan.add.count == 1 ? "y" : "ies", report.fileName);
    snprintf(skipped, sizeof skipped,
             "%lu row%s skipped: identical to an entry already in the safe or earlier in the file.",
             (unsigned long)plan.skipped, plan.skipped == 1 ? " is" : "s are");
    if (plan.refusedCount == 0)
        snprintf(refused, sizeof refused, "No row is refused.");
    else
        snprintf(refused, sizeof refused, "%lu row%s refused, each below with its line and why:",
                 (unsigned long)plan.refusedCount, plan.refusedCount == 1 ? " is" : "s are");
    DescribeEncoding(plan, encoding, sizeof encoding);
    DescribeStrongWouldKeep(plan, strong, sizeof strong);
    char* notKept = DescribeNotKept(plan);
    if (notKept == nullptr) return nullptr;
    size_t size = strlen(added) + strlen(skipped) + strlen(refused) + strlen(encoding) + strlen(notKept) +
                  strlen(strong) + 20;
    char* text = static_cast<char*>(malloc(size));
    if (text != nullptr) {
        // The refused rows' line last, just above the list it speaks of.
        size_t at = (size_t)snprintf(text, size, "%s\r\n%s\r\n", added, skipped);
        if (encoding[0] != '\0') at += (size_t)snprintf(text + at, size - at, "%s.\r\n", encoding);
        if (notKept[0] != '\0') at += (size_t)snprintf(text + at, size - at, "%s.\r\n", notKept);
        if (strong[0] != '\0') at += (size_t)snprintf(text + at, size - at, "%s.\r\n", strong);
        snprintf(text + at, size - at, "%s", refused);
    }
    free(notKept);
    return text;
}

// The first refused rows, one a line, and how many more there are, into a
// buffer from malloc (null when memory runs out).
char* RefusedRowsText(const CsvImportPlan& plan) {
    const size_t lineSize = 160;
    uint32_t listed = plan.refusedCount < ListedRefusedRows ? plan.refusedCount : ListedRefusedRows;
    size_t size = (size_t)(listed + 1) * (lineSize + 2) + 1;
    char* text = static_cast<char*>(malloc(size));
    if (text == nullptr) return nullptr;
    size_t at = 0;
    text[0] = '\0';
    for (uint32_t i = 0; i < listed; ++i) {
        char line[lineSize];
        DescribeRefusedRow(plan.refused[i], line, sizeof line);
        at += (size_t)snprintf(text + at, size - at, "%s\r\n", line);
    }
    if (plan.refusedCount > listed)
        snprintf(text + at, size - at, "and %lu more\r\n", (unsigned long)(plan.refusedCount - listed));
    return text;
}

INT_PTR OnImportInit(HWND dialog, const ImportReport* report) {
    char* summary = ImportSummary(*report);
    SetWindowTextNamingPath(GetDlgItem(dialog, IDC_IMPORTSUMMARY), summary != nullptr ? summary : "");
    free(summary);
    char* refused = RefusedRowsText(*report->plan);
    SetDlgItemTextA(dialog, IDC_IMPORTREFUSED, refused != nullptr ? refused : "");
    free(refused);
    // OK would add nothing.
    bool adds = report->plan->add.count > 0;
    EnableWindow(GetDlgItem(dialog, IDOK), adds ? TRUE : FALSE);
    if (!adds) SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
    SetFocus(GetDlgItem(dialog, adds ? IDOK : IDCANCEL));
    return FALSE;  // the focus is set
}

INT_PTR CALLBACK ImportDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnImportInit(dialog, reinterpret_cast<const ImportReport*>(lParam));
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    default: return FALSE;
    }
}

// The plan of the import of the file at path; false, with the reason
// shown, when there is none to show.
bool PlanImportOf(HWND owner, const char* path, CsvImportPlan& plan) {
    char* data = nullptr;
    size_t length = 0;
    if (!ReadCsvFile(path, &data, &length)) {
        ShowImportError(owner, "The file could not be read.\r\nIt may be held by another program, or larger than 64 MB.");
        return false;
    }
    const UiHost* host = TheUiHost();
    int fieldCount = host->fullEntries() ? FullFieldCount : ClassicFieldCount;
    CsvPlanResult result = PlanCsvImport(data, length, *host->entries(), fieldCount, plan);
    SecureZero(data, length);
    free(data);
    switch (result) {
    case CsvPlanReady: return true;
    case CsvPlanNoHeader: ShowImportError(owner, "The file is empty."); return false;
    case CsvPlanNoPasswordColumn: {
        char expected[160];
        ExpectedPasswordColumns(expected, sizeof expected);
        char text[400];
        snprintf(text, sizeof text,
                 "The file has no header line naming a password column, so nothing can be imported "
                 "from it.\r\n\r\nIts first line must name the columns, the password column as one of: %s",
                 expected);
        ShowImportError(owner, text);
        return false;
    }
    case CsvPlanNoMemory: break;
    }
    ShowImportError(owner, "There is not enough memory to import the file.");
    return false;
}

}  // namespace

void ImportFromCsv(HWND owner) {
    const UiHost* host = TheUiHost();
    if (!host->loggedIn()) return;
    char path[PathBufferSize] = "";
    if (!ChooseCsvFile(owner, false, path)) return;
    CsvImportPlan plan;
    if (!PlanImportOf(owner, path, plan)) return;
    ImportReport report = {&plan, LastPathComponent(path)};
    INT_PTR answer = DialogBoxParamA(host->instance(), MAKEINTRESOURCEA(IDD_IMPORT), owner,
                                     ImportDialogProc, reinterpret_cast<LPARAM>(&report));
    // A log-out while the dialog was open closed it: nothing is added then.
    if (answer == IDOK && host->loggedIn() && plan.add.count > 0 && host->addEntries(plan.add)) {
        char note[PathBufferSize + 64];
        snprintf(note, sizeof note, "Imported %lu entr%s from %s", (unsigned long)plan.add.count,
                 plan.add.count == 1 ? "y" : "ies", report.fileName);
        host->showNote(note);
    }
    SetFocus(host->listView());
}

void ExportToCsv(HWND owner) {
    const UiHost* host = TheUiHost();
    if (!host->loggedIn()) return;
    const StringList& entries = *host->entries();
    char question[300];
    snprintf(question, sizeof question,
             "The exported file will hold every password of this safe unencrypted: anyone who can "
             "read the file can read them all, and opening it in a spreadsheet can run formulas in it."
             "\r\n\r\nExport %lu entr%s?",
             (unsigned long)entries.count, entries.count == 1 ? "y" : "ies");
    if (MessageBoxA(owner, question, ExportCaption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    // Never the safe's own folder, which may be synced or shared.
    char path[PathBufferSize];
    char documents[MAX_PATH] = "";
    if (SHGetFolderPathA(NULL, CSIDL_PERSONAL, NULL, SHGFP_TYPE_CURRENT, documents) == S_OK &&
        strlen(documents) + strlen(host->userName()) + 6 < sizeof path)
        snprintf(path, sizeof path, "%s\\%s.csv", documents, host->userName());
    else
        snprintf(path, sizeof path, "%s.csv", host->userName());
    if (!ChooseCsvFile(owner, true, path) || !host->loggedIn()) return;
    char* text = nullptr;
    size_t length = 0;
    bool written = ExportCsvText(entries, &text, &length) && WriteCsvFile(path, text, length);
    if (text != nullptr) {
        SecureZero(text, length);
        free(text);
    }
    if (!written) {
        MessageBoxA(owner, "The file could not be written. Nothing was exported.", ExportCaption,
                    MB_OK | MB_ICONERROR);
        return;
    }
    // Room for the whole path and the words around it.
    char note[PathBufferSize + 64];
    snprintf(note, sizeof note, "Exported to %s: delete it once used", path);
    host->showNote(note);
    SetFocus(host->listView());
}
