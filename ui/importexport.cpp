// File > Import... and File > Export...: the entries from and to the CSV
// files that browsers and other password managers read and write.
//
// An import changes nothing until the user has seen what it will do: the
// rows it adds, those it skips as already there, and each row it refuses
// with its line number and why. An export warns first that the file holds
// every password unencrypted, then says in the status bar where the file
// went, so that it can be deleted once used.
#include <windows.h>
#include <commdlg.h>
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

// "N entries will be added from FILE." and the rows skipped and refused.
void ImportSummary(const ImportReport& report, char* out, size_t size) {
    const CsvImportPlan& plan = *report.plan;
    // Room for the file's name, up to MAX_PATH characters of UTF-8.
    char added[PathBufferSize + 60], skipped[160], refused[120];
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
    snprintf(out, size, "%s\r\n%s\r\n%s", added, skipped, refused);
}

// The refused rows, one a line, into a buffer from malloc (null when memory
// runs out).
char* RefusedRowsText(const CsvImportPlan& plan) {
    const size_t lineSize = 160;
    size_t size = (size_t)plan.refusedCount * (lineSize + 2) + 1;
    char* text = static_cast<char*>(malloc(size));
    if (text == nullptr) return nullptr;
    size_t at = 0;
    text[0] = '\0';
    for (uint32_t i = 0; i < plan.refusedCount; ++i) {
        char line[lineSize];
        DescribeRefusedRow(plan.refused[i], line, sizeof line);
        at += (size_t)snprintf(text + at, size - at, "%s\r\n", line);
    }
    return text;
}

INT_PTR OnImportInit(HWND dialog, const ImportReport* report) {
    char summary[PathBufferSize + 400];
    ImportSummary(*report, summary, sizeof summary);
    SetWindowTextNamingPath(GetDlgItem(dialog, IDC_IMPORTSUMMARY), summary);
    char* refused = RefusedRowsText(*report->plan);
    SetDlgItemTextA(dialog, IDC_IMPORTREFUSED, refused != nullptr ? refused : "");
    free(refused);
    SetFocus(GetDlgItem(dialog, IDOK));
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
    CsvPlanResult result = PlanCsvImport(data, length, *TheUiHost()->entries(), plan);
    SecureZero(data, length);
    free(data);
    switch (result) {
    case CsvPlanReady: return true;
    case CsvPlanNoHeader: ShowImportError(owner, "The file is empty."); return false;
    case CsvPlanNoPasswordColumn: {
        char* names = plan.columns.Join(", ");
        char text[600];
        snprintf(text, sizeof text,
                 "The file has no password column, so nothing can be imported from it.\r\n\r\n"
                 "Its columns are: %s",
                 names != nullptr ? names : "");
        free(names);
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
    if (answer == IDOK && host->loggedIn() && plan.add.count > 0) host->addEntries(plan.add);
    SetFocus(host->listView());
}

void ExportToCsv(HWND owner) {
    const UiHost* host = TheUiHost();
    if (!host->loggedIn()) return;
    const StringList& entries = *host->entries();
    char question[300];
    snprintf(question, sizeof question,
             "The exported file will hold every password of this safe unencrypted: anyone who can "
             "read the file can read them all.\r\n\r\nExport %lu entr%s?",
             (unsigned long)entries.count, entries.count == 1 ? "y" : "ies");
    if (MessageBoxA(owner, question, ExportCaption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    char path[PathBufferSize];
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
