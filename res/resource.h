// Resource and control identifiers, shared by the code and the .rc files.
#pragma once

#define IDD_ABOUTBOX        102
#define IDI_HUSHCABINET     107
#define IDD_LISTPANE        108
#define IDR_MAINMENU        111
#define IDD_NEWPASSWORD     112
#define IDD_LOGIN           113
#define IDD_ENTRY           114
#define IDR_ACCELERATORS    116
#define IDD_FIND            115
#define IDR_ROWMENU         117
#define IDR_TRAYMENU        118
#define IDD_CHOOSER         119
#define IDD_IMPORT          130
#define IDD_OPTIONS         131

#define IDC_PASSWORD        1018
#define IDC_CONFIRM         1020
#define IDC_ENTRYLIST       1024
#define IDC_USERNAME        1027
#define IDC_NEWUSER         1028
#define IDC_DESCRIPTION     1031
#define IDC_WEBADDRESS      1034
#define IDC_GENERATE        1035
#define IDC_FINDTEXT        1036
#define IDC_CHOOSERLIST     1040
#define IDC_STATUSBAR       1041
#define IDC_IMPORTSUMMARY   1060
#define IDC_IMPORTREFUSED   1061
// The Options dialog.
#define IDC_IDLEMINUTES     1070
#define IDC_CLIPBOARDSECONDS 1071
#define IDC_OPTHIDDEN       1072
#define IDC_OPTTASKBAR      1073
#define IDC_OPTHOTKEY       1074
#define IDC_OPTSTARTUP      1075
#define IDC_OPTSHOWSELECTED 1076

#define CmdAbout            40001
#define CmdExit             40002
#define CmdSetPassword      40003
#define CmdLogIn            40004
#define CmdLogOut           40006
#define CmdAddEntry         40007
#define CmdDeleteEntries    40008
#define CmdEditEntry        40009
#define CmdDeleteKey        40010
#define CmdLogInKey         40011
#define CmdResideOnTaskbar  40012
#define CmdHideKey          40013
#define CmdHide             40014
#define CmdAddEntryKey      40015
#define CmdSelectAll        40016
#define CmdRunAtStartup     40017

// Commands beyond the menu of the first release.
#define CmdCopyUserName     40018
#define CmdCopyPassword     40019
#define CmdLogOutWhenIdle   40020
#define CmdTrayRestore      40021
#define CmdFind             40022
#define CmdFindNext         40023
#define CmdUndo             40024
#define CmdLogOutWhenHidden 40025
#define CmdTypeLogin        40026
#define CmdTypePassword     40027
#define CmdTypeHotkey       40028
#define CmdImport           40060
#define CmdExport           40061
#define CmdRedo             40035
#define CmdOptions          40040

// The strong key of the logged-in safe: its menu item and its dialog.
#define CmdStrongKey        40045
// Takes back the last merge of another version (a conflict copy, entries
// brought back) until the user's next change.
#define CmdUndoMerge        40046
#define IDD_STRONGKEY       125
#define IDC_STRONGKEYTEXT   1045
