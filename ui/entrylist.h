// Inside the user interface: what the list pane needs of the entry list.
#pragma once
#include <windows.h>

// Re-masks the password cell of one row; false when the row's entry could
// not be read and a walk over the rows should stop.
bool MaskRow(int row);

// Edit Entry and Delete Entry(s) follow the number of selected rows; the
// copy and type commands whether a row is selected or focused.
void UpdateSelectionCommands();

// True while RefreshRows rebuilds the rows: it masks and updates the menu
// itself when it is done, so item-changed notifications can wait.
bool IsRebuildingList();
