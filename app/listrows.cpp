// The application's entry list members, each the rows of ui/entrylist.cpp.
#include "app/application.h"
#include "ui/ui.h"

bool SafeApplication::RefreshList() {
    return RefreshRows();
}

bool SafeApplication::ReloadList(const StringList& previous) {
    return ReloadRows(previous);
}

bool SafeApplication::ShowAddedEntry(uint32_t index) {
    return ShowAddedRow(index);
}

bool SafeApplication::ShowReplacedEntry(uint32_t index) {
    return ShowReplacedRow(index);
}

bool SafeApplication::ShowRemovedEntries(const bool* removed, uint32_t count) {
    return ShowRemovedRows(removed, count);
}

int SafeApplication::SortByColumn(int column) {
    return SortRowsByColumn(column);
}

void SafeApplication::MaskPasswords() {
    MaskRowPasswords();
}

void SafeApplication::SelectAllRows() {
    SelectEveryRow();
}
