// The account dialogs and the entry editor, run modally and answered from
// inside their own message loops as a person would answer them.
#include <windows.h>
#include <commctrl.h>

#include "res/resource.h"
#include "safe/fileio.h"
#include "tests/win/ui/uiharness.h"
#include "ui/ui.h"

namespace {

// Opens the log-in, new password and entry dialogs and checks what they show, what they refuse and
// what they store. A test prepares a safe with WriteSafe or LogInAs, queues steps in a
// DialogScript and then calls the function that opens the dialog. The steps run in order while
// that call waits, and a step for a message box records it in a SeenBox. After the call the test
// compares the return value, the state in app, the list rows and, through SafeOpens, the stored
// safe. The texts below are compared with the shown ones character for character, line breaks
// included.
const char ErrorCaption[] = "ERROR";
// Also the answer to an empty name and to Windows device names such as CON, although the latter
// are made of allowed characters.
const char InvalidName[] = "Must use only a-z, A-Z and 0-9 for user name";
const char UnknownUser[] =
    "User name could not be found.\r\nPlease re-check user name or create a new user.";
const char WrongPassword[] = "User could not be logged on.\r\nPlease re-check password";
const char EmptyPassword[] = "You must enter a password";
const char Mismatch[] = "Passwords do not match";
// A master password the account dialogs take without asking.
const char LongPassword[] = "a long master password";
const char ShortPasswordQuestion[] =
    "This master password is shorter than 10 characters. Whoever gets a copy of the safe file can try "
    "short passwords quickly.\r\n\r\nUse it anyway?";
// A space counts as another kind than a letter, so LongPassword, 22 characters of lower-case
// letters and spaces, raises neither this question nor the one before.
const char OneKindQuestion[] =
    "This master password is made of one kind of character only (only lower-case letters, only "
    "capitals, only digits or only other signs). Whoever gets a copy of the safe file tries such "
    "passwords first.\r\n\r\nUse it anyway?";
const char Unstorable[] = "An entry cannot contain tab characters or line breaks.";
const char AddCaption[] = "Add a new account and password to the safe";
const char EditCaption[] = "Edit this account and password in your safe";
const char NotStored[] =
    "Nobody is logged in any more, so the entry was not stored.\r\nLog in and enter it again.";

// Checks the owner as well as the texts: a box owned by the wrong window would leave the dialog it
// speaks about open to input. EXPECT is used throughout, so one wrong part does not hide the
// others.
void ExpectErrorBox(const SeenBox& box, HWND owner, const char* caption, const char* text) {
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(caption, box.caption);
    EXPECT_EQ(text, box.text);
    EXPECT_EQ(owner, box.owner);
    EXPECT_TRUE(box.onlyOk);
    EXPECT_TRUE(box.errorIcon);
}

// Asks the edit control itself for its limit, so the number is the one in force in the open
// dialog.
int EditLimit(HWND dialog, int control) {
    return (int)SendDlgItemMessageA(dialog, control, EM_GETLIMITTEXT, 0, 0);
}

// Replaces the whole text of the control at once. No keys are pressed, so tabs and line breaks get
// in as well, which the tests of refused text depend on.
void Type(HWND dialog, int control, const std::string& text) {
    SetDlgItemTextA(dialog, control, text.c_str());
}

// ---- Log-in dialog -------------------------------------------------------

typedef UiTest LoginDialogTest;

TEST_F(LoginDialogTest, OpensWithTheLastUserAndLogsInWithTheRightPassword) {
    WriteSafe("alice", "secret", {"Mail\talice\tm1", "Bank\tal\tb2"});
    // The log-in dialog takes the name it opens with from here, so this must be set before the
    // dialog is opened.
    strcpy(app.userName, "alice");
    {
        // The block ends this script before another one is made further down.
        DialogScript script;
        script.Then([&](HWND d) {
            EXPECT_EQ("Enter Password", WindowText(d));
            EXPECT_EQ("alice", ControlText(d, IDC_USERNAME));
            EXPECT_EQ(29, EditLimit(d, IDC_USERNAME));
            EXPECT_EQ((int)MaxFieldLength, EditLimit(d, IDC_PASSWORD));
            EXPECT_EQ(main, GetWindow(d, GW_OWNER));
            Type(d, IDC_PASSWORD, "secret");
            Click(d, IDOK);
        });
        EXPECT_TRUE(OpenLoginDialog(main));
    }
    EXPECT_TRUE(app.LoggedIn());
    // Both entries of the safe are in the list once the dialog has closed, with no further call by
    // the test.
    EXPECT_EQ(2, RowCount());
    EXPECT_STREQ("secret", app.password);

    // While logged in nothing opens: the script has no step for a dialog.
    DialogScript none;
    EXPECT_FALSE(OpenLoginDialog(main));
}

// Asked for again while it is open (a global key, a posted Log In), the
// log-in dialog stays the only one; the first goes on to log in.
TEST_F(LoginDialogTest, ThereIsNeverASecondLogInDialog) {
    WriteSafe("dora", "pw", {"Mail\tdora\tm1"});
    strcpy(app.userName, "dora");
    int dialogsSeen = 0;
    {
        DialogScript script;
        script.Then([&](HWND d) {
            ++dialogsSeen;
            EXPECT_TRUE(LogInDialogOpen());
            // This call is made inside the first dialog's message loop. It must return at once; a
            // second dialog would start a loop of its own here and hold up the rest of the step.
            EXPECT_FALSE(OpenLoginDialog(main)) << "a second one ran and ended";
            // The refused call still has an effect: it leaves the dialog that is already open in
            // the foreground.
            EXPECT_EQ(d, GetForegroundWindow()) << "the open one is not in front";
            Type(d, IDC_PASSWORD, "pw");
            Click(d, IDOK);
        });
        EXPECT_TRUE(OpenLoginDialog(main));
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(1, dialogsSeen);
    EXPECT_FALSE(LogInDialogOpen());
    EXPECT_TRUE(app.LoggedIn());
}

TEST_F(LoginDialogTest, EachRefusalShowsItsMessageAndKeepsTheDialogOpen) {
    // An existing user without entries, so that the cases for bob get past the name and fail on
    // the password.
    WriteSafe("bob", "right", {});
    struct Case {
        const char* name;
        const char* pass;
        const char* caption;
        const char* text;
    };
    // In order: characters that are not allowed, an empty name, device names in any letter case, a
    // well-formed name that has no safe, and wrong passwords for bob. RIGHT shows that letter case
    // counts in a password. An empty password gets the same message as a wrong one here, unlike in
    // the new password dialog.
    const Case cases[] = {
        {"bad name", "x", "Invalid User Name", InvalidName},
        {"bad-name", "x", "Invalid User Name", InvalidName},
        {"bad_name", "x", "Invalid User Name", InvalidName},
        {"caf\xE9", "x", "Invalid User Name", InvalidName},
        {"", "x", "Invalid User Name", InvalidName},
        {"CON", "x", "Invalid User Name", InvalidName},
        {"nul", "x", "Invalid User Name", InvalidName},
        {"Lpt9", "x", "Invalid User Name", InvalidName},
        {"nobody", "x", ErrorCaption, UnknownUser},
        {"bob", "wrong", ErrorCaption, WrongPassword},
        {"bob", "RIGHT", ErrorCaption, WrongPassword},
        {"bob", "", ErrorCaption, WrongPassword},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since the checks are the same for all of them.
        SCOPED_TRACE(std::string("name \"") + c.name + "\", password \"" + c.pass + "\"");
        // Declared inside the loop, so a case cannot pass on what the case before it recorded.
        SeenBox box;
        HWND login = nullptr;
        bool reopened = false;
        {
            DialogScript script;
            script
                .Then([&](HWND d) {
                    login = d;
                    Type(d, IDC_USERNAME, c.name);
                    Type(d, IDC_PASSWORD, c.pass);
                    Click(d, IDOK);
                })
                .AnswerBox(&box)
                .Then([&](HWND d) {
                    // The same handle means the same window: the dialog stayed open behind the box
                    // and was not closed and made anew.
                    reopened = d == login;
                    EXPECT_EQ(c.name, ControlText(d, IDC_USERNAME));
                    EXPECT_EQ(c.pass, ControlText(d, IDC_PASSWORD));
                    // Ends the dialog without a log-in, which is why the call below returns false.
                    Click(d, IDCANCEL);
                });
            EXPECT_FALSE(OpenLoginDialog(main));
        }
        // The dialog is gone by now; its handle serves as a value to compare with the owner
        // recorded for the box.
        ExpectErrorBox(box, login, c.caption, c.text);
        EXPECT_TRUE(reopened);
        EXPECT_FALSE(app.LoggedIn());
    }
}

TEST_F(LoginDialogTest, NewUserFromTheLoginDialogCreatesTheUserAndClosesBoth) {
    HWND login = nullptr;
    {
        DialogScript script;
        script
            .Then([&](HWND d) {
                login = d;
                // Opens the second dialog on top of the first, so the next step meets the new user
                // dialog while the log-in dialog still waits.
                Click(d, IDC_NEWUSER);
            })
            .Then([&](HWND d) {
                EXPECT_EQ("Create new user", WindowText(d));
                EXPECT_EQ(login, GetWindow(d, GW_OWNER));
                // With nobody logged in the name can be typed. While somebody is logged in the
                // same field is disabled, as a later test checks.
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_USERNAME)));
                EXPECT_EQ("", ControlText(d, IDC_USERNAME));
                Type(d, IDC_USERNAME, "carol");
                // Strong enough to be taken without a question, so the script needs no step for a
                // box.
                Type(d, IDC_PASSWORD, LongPassword);
                Type(d, IDC_CONFIRM, LongPassword);
                Click(d, IDOK);
            });
        // True although OK was never pressed in the log-in dialog itself: creating the user logs
        // that user in.
        EXPECT_TRUE(OpenLoginDialog(main));
    }
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_STREQ("carol", app.userName);
    std::vector<std::string> stored;
    // The safe is written when the user is created, before it has any entry, and it opens with the
    // new password.
    EXPECT_TRUE(SafeOpens("carol", LongPassword, &stored));
    EXPECT_TRUE(stored.empty());
}

TEST_F(LoginDialogTest, ARefusedNewUserKeepsBothDialogsOpenWithWhatWasTyped) {
    // The user that the deletion question is about. The old password is used below to show that
    // the safe was left alone.
    WriteSafe("olga", "old", {"Site\tolga\tp"});
    struct Case {
        const char* name;
        const char* password;
        const char* caption;
        const char* text;
        // The button that Enter presses: OK for a plain refusal, No for a question, so that a
        // hasty Enter neither deletes a user nor accepts a weak password.
        int defaultButton;
    };
    // The first four names are refused whatever the password. The name olga is well formed but
    // taken, so the question about deletion comes. The name noway is free, so the password
    // decides: "pw" has 2 characters, fewer than 10, while "onlylowercaseletters" has 20 but is of
    // one kind.
    const Case cases[] = {
        {"no way", LongPassword, "Invalid User Name", InvalidName, IDOK},
        {"", LongPassword, "Invalid User Name", InvalidName, IDOK},
        {"PRN", LongPassword, "Invalid User Name", InvalidName, IDOK},
        {"com1", LongPassword, "Invalid User Name", InvalidName, IDOK},
        // The questions, answered as Enter would: about the existing user,
        // and about a weak master password.
        {"olga", LongPassword, "olga", "Are you sure you want to delete this user?", IDNO},
        {"noway", "pw", "Weak Master Password", ShortPasswordQuestion, IDNO},
        {"noway", "onlylowercaseletters", "Weak Master Password", OneKindQuestion, IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\", password \"" + c.password + "\"");
        SeenBox box;
        HWND login = nullptr, newUser = nullptr;
        bool newUserStayed = false, loginStayed = false;
        {
            DialogScript script;
            script
                .Then([&](HWND d) {
                    login = d;
                    Click(d, IDC_NEWUSER);
                })
                .Then([&](HWND d) {
                    newUser = d;
                    Type(d, IDC_USERNAME, c.name);
                    Type(d, IDC_PASSWORD, c.password);
                    Type(d, IDC_CONFIRM, c.password);
                    Click(d, IDOK);
                })
                .AnswerBox(&box)
                .Then([&](HWND d) {
                    // All three fields must still hold what was typed, so the user can correct one
                    // of them without filling in the others again.
                    newUserStayed = d == newUser;
                    EXPECT_EQ(c.name, ControlText(d, IDC_USERNAME));
                    EXPECT_EQ(c.password, ControlText(d, IDC_PASSWORD));
                    EXPECT_EQ(c.password, ControlText(d, IDC_CONFIRM));
                    // Closes the upper dialog alone. The log-in dialog then comes back to the
                    // front of the script and needs a step of its own to end it.
                    Click(d, IDCANCEL);
                })
                .Then([&](HWND d) {
                    loginStayed = d == login;
                    Click(d, IDCANCEL);
                });
            EXPECT_FALSE(OpenLoginDialog(main));
        }
        EXPECT_TRUE(box.seen);
        EXPECT_EQ(c.caption, box.caption);
        EXPECT_EQ(c.text, box.text);
        // The box belongs to the new user dialog, not to the log-in dialog beneath it.
        EXPECT_EQ(newUser, box.owner);
        EXPECT_EQ(c.defaultButton, box.defaultButton);
        EXPECT_TRUE(newUserStayed);
        EXPECT_TRUE(loginStayed);
        EXPECT_FALSE(app.LoggedIn());
        // A refused or unconfirmed name leaves no file behind.
        EXPECT_FALSE(SafeFileExists("noway"));
        // Still opens with the old password, so answering No to the deletion question kept olga's
        // safe.
        EXPECT_TRUE(SafeOpens("olga", "old"));
    }
}

TEST_F(LoginDialogTest, CancelInTheNewUserDialogKeepsTheLoginDialogOpen) {
    HWND login = nullptr;
    bool backToLogin = false;
    {
        DialogScript script;
        script
            .Then([&](HWND d) {
                login = d;
                Click(d, IDC_NEWUSER);
            })
            .Then([&](HWND d) { Click(d, IDCANCEL); })
            .Then([&](HWND d) {
                // Cancel ended the inner dialog, and the same log-in window is there again instead
                // of the whole log-in being given up.
                backToLogin = d == login;
                Click(d, IDCANCEL);
            });
        EXPECT_FALSE(OpenLoginDialog(main));
    }
    EXPECT_TRUE(backToLogin);
    EXPECT_FALSE(app.LoggedIn());
}

// ---- New password dialog -------------------------------------------------

typedef UiTest NewPasswordDialogTest;

TEST_F(NewPasswordDialogTest, RefusesAnEmptyOrDifferingPasswordAndStaysOpen) {
    struct Case {
        const char* pass;
        const char* confirm;
        const char* text;
    };
    // An empty password is refused before the two are compared, so "" and "something" give the
    // message about the empty one. The comparison is exact: letter case and a space at the end
    // count. It also comes before the questions about weak passwords, or "Secret" with its 6
    // characters would bring one of those boxes first.
    const Case cases[] = {
        {"", "", EmptyPassword},
        {"", "something", EmptyPassword},
        {"something", "", Mismatch},
        {"Secret", "secret", Mismatch},
        {"secret", "secret ", Mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.pass + "\" and \"" + c.confirm + "\"");
        SeenBox box;
        HWND dialog = nullptr;
        bool stayed = false;
        {
            DialogScript script;
            script
                .Then([&](HWND d) {
                    dialog = d;
                    // Nobody is logged in, so the dialog is creating a user here. A valid name
                    // keeps the refusal down to the passwords.
                    Type(d, IDC_USERNAME, "dave");
                    Type(d, IDC_PASSWORD, c.pass);
                    Type(d, IDC_CONFIRM, c.confirm);
                    Click(d, IDOK);
                })
                .AnswerBox(&box)
                .Then([&](HWND d) {
                    stayed = d == dialog;
                    Click(d, IDCANCEL);
                });
            EXPECT_FALSE(OpenNewPasswordDialog(main));
        }
        ExpectErrorBox(box, dialog, ErrorCaption, c.text);
        EXPECT_TRUE(stayed);
        // The refusal came before anything was written for the new user.
        EXPECT_FALSE(SafeFileExists("dave"));
    }
}

TEST_F(NewPasswordDialogTest, WhileLoggedInItChangesTheMasterPassword) {
    LogInAs("erin", "old", {"Site\terin\tp"});
    {
        DialogScript script;
        script.Then([&](HWND d) {
            EXPECT_EQ("Set New Password", WindowText(d));
            // The name is shown but fixed: while somebody is logged in, the dialog changes that
            // user's password and cannot turn to another user.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_USERNAME)));
            EXPECT_EQ("erin", ControlText(d, IDC_USERNAME));
            EXPECT_EQ(29, EditLimit(d, IDC_USERNAME));
            EXPECT_EQ((int)MaxFieldLength, EditLimit(d, IDC_PASSWORD));
            EXPECT_EQ((int)MaxFieldLength, EditLimit(d, IDC_CONFIRM));
            Type(d, IDC_PASSWORD, LongPassword);
            Type(d, IDC_CONFIRM, LongPassword);
            Click(d, IDOK);
        });
        EXPECT_TRUE(OpenNewPasswordDialog(main));
    }
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_STREQ(LongPassword, app.password);
    std::vector<std::string> stored;
    EXPECT_TRUE(SafeOpens("erin", LongPassword, &stored));
    // The entry has to survive the change, since the safe is stored again under the new password.
    EXPECT_EQ(std::vector<std::string>{"Site\terin\tp"}, stored);
    // The old password must stop working on the stored safe, not merely be replaced in memory.
    EXPECT_FALSE(SafeOpens("erin", "old"));
    EXPECT_EQ(1, RowCount());
}

TEST_F(NewPasswordDialogTest, AFailedSaveIsShownOverTheDialogWhichStaysOpen) {
    LogInAs("erin", "old", {"Site\terin\tp"});
    // Makes the save fail at its first step, opening the file for writing. It is put in after
    // LogInAs, so that the set-up is not affected and just the save from the dialog meets it.
    TheFileOps.openWrite = [](const char*, bool*) -> SafeFile* { return nullptr; };
    SeenBox box;
    HWND dialog = nullptr;
    bool stayed = false;
    {
        DialogScript script;
        script
            .Then([&](HWND d) {
                dialog = d;
                Type(d, IDC_PASSWORD, LongPassword);
                Type(d, IDC_CONFIRM, LongPassword);
                Click(d, IDOK);
            })
            .AnswerBox(&box)
            .Then([&](HWND d) {
                stayed = d == dialog;
                // Both fields are kept, so OK can be tried again once the safe can be written.
                EXPECT_EQ(LongPassword, ControlText(d, IDC_PASSWORD));
                EXPECT_EQ(LongPassword, ControlText(d, IDC_CONFIRM));
                Click(d, IDCANCEL);
            });
        EXPECT_FALSE(OpenNewPasswordDialog(main));
    }
    // The table is shared, so the real function must be back before anything else saves; left in
    // place, the failing one would carry over into later tests.
    TheFileOps.openWrite = PlatformFileOps.openWrite;
    ExpectErrorBox(box, dialog, ErrorCaption,
                   "The safe could not be saved.\r\nYour changes are kept only in memory.");
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(app.LoggedIn());
    // The password in memory goes back to the old one when the save fails. Otherwise it would no
    // longer match the stored safe, which the next check opens with "old".
    EXPECT_STREQ("old", app.password);
    EXPECT_TRUE(SafeOpens("erin", "old"));
}

// ---- Entry editor ---------------------------------------------------------

typedef UiTest EntryDialogTest;

TEST_F(EntryDialogTest, NothingOpensLoggedOutOrWithNoRowSelected) {
    DialogScript none;  // any dialog fails the test
    // The second argument chooses between adding (true) and editing the selected row (false).
    // Logged out, neither opens.
    EXPECT_FALSE(OpenEntryDialog(main, true));
    EXPECT_FALSE(OpenEntryDialog(main, false));
    LogInAs("frank", "pw", {"a\tb\tc"});
    // There is a row now but none is selected, so editing has nothing to work on. Adding is not
    // tried again, because it would open the editor.
    EXPECT_FALSE(OpenEntryDialog(main, false));
}

TEST_F(EntryDialogTest, AddsAnEntryAndSavesTheSafe) {
    LogInAs("gina", "pw", {"Old\tgina\tp0"});
    {
        DialogScript script;
        script.Then([&](HWND d) {
            EXPECT_EQ(AddCaption, WindowText(d));
            EXPECT_EQ(main, GetWindow(d, GW_OWNER));
            // Adding starts from blank fields, and the three share one length limit.
            for (int control : {IDC_DESCRIPTION, IDC_USERNAME, IDC_PASSWORD}) {
                EXPECT_EQ("", ControlText(d, control));
                EXPECT_EQ((int)MaxFieldLength, EditLimit(d, control));
            }
            Type(d, IDC_DESCRIPTION, "New site");
            // An entry's user name may hold a dot, and its password spaces; the letters and digits
            // rule is for the names of safe users.
            Type(d, IDC_USERNAME, "g.ina");
            Type(d, IDC_PASSWORD, "p w 1");
            Click(d, IDOK);
        });
        EXPECT_TRUE(OpenEntryDialog(main, true));
    }
    // The new entry goes after the existing ones, both in memory and in the stored safe.
    std::vector<std::string> expected = {"Old\tgina\tp0", "New site\tg.ina\tp w 1"};
    EXPECT_EQ(expected, EntryTexts());
    std::vector<std::string> stored;
    ASSERT_TRUE(SafeOpens("gina", "pw", &stored));
    EXPECT_EQ(expected, stored);
    EXPECT_EQ(2, RowCount());
}

// A log-out that came under the editor all the same: its OK stores nothing,
// and says so.
TEST_F(EntryDialogTest, AnOkThatFindsNobodyLoggedInSaysTheEntryWasNotStored) {
    LogInAs("kim", "pw", {"Site\tkim\tp0"});
    SeenBox box;
    {
        DialogScript script;
        script.Then([&](HWND d) {
            Type(d, IDC_DESCRIPTION, "New site");
            Type(d, IDC_PASSWORD, "n3w");
            // Logs out from inside the editor's message loop, so the OK that follows finds no open
            // safe to store into.
            EXPECT_TRUE(app.LogOut());
            Click(d, IDOK);
        });
        script.AnswerBox(&box);
        EXPECT_FALSE(OpenEntryDialog(main, true));
        EXPECT_TRUE(script.Finished());
    }
    // Owned by the main window and not by the editor, unlike the box for refused text. The editor
    // does not come back, so the script has no step for it after the box.
    ExpectErrorBox(box, main, ErrorCaption, NotStored);
    EXPECT_TRUE(EntryTexts().empty());
    std::vector<std::string> stored;
    // The safe was stored before the log-out and must hold the old entry alone, without a trace of
    // the one typed.
    ASSERT_TRUE(SafeOpens("kim", "pw", &stored));
    EXPECT_EQ(std::vector<std::string>{"Site\tkim\tp0"}, stored);
}

TEST_F(EntryDialogTest, ThreeEmptyFieldsMakeAnEntry) {
    LogInAs("hank", "pw", {});
    {
        DialogScript script;
        script.Then([&](HWND d) { Click(d, IDOK); });
        EXPECT_TRUE(OpenEntryDialog(main, true));
    }
    // The two tabs between the fields remain even when all three are empty, so the entry is a
    // string of two characters and not an empty one.
    EXPECT_EQ(std::vector<std::string>{"\t\t"}, EntryTexts());
    EXPECT_EQ(1, RowCount());
    EXPECT_EQ("", Row(0).description);
}

TEST_F(EntryDialogTest, EditsTheTopmostSelectedRowAndKeepsItsPlace) {
    LogInAs("ivy", "pw", {"Zeta\tz\tpz", "Alpha\ta\tpa", "Mid\tm\tpm"});
    // Sorting changes the order of the rows but not that of the entries: row 1 is now Mid, which
    // is entry 2.
    ClickHeader(0);  // Alpha, Mid, Zeta
    // The lower row is selected first, so an editor that took the row selected first would open
    // Zeta.
    Select(2, true);
    Select(1, true);
    {
        DialogScript script;
        script.Then([&](HWND d) {
            EXPECT_EQ(EditCaption, WindowText(d));
            EXPECT_EQ("Mid", ControlText(d, IDC_DESCRIPTION));
            EXPECT_EQ("m", ControlText(d, IDC_USERNAME));
            EXPECT_EQ("pm", ControlText(d, IDC_PASSWORD));  // shown in clear
            Type(d, IDC_PASSWORD, "pm2");
            Click(d, IDOK);
        });
        EXPECT_TRUE(OpenEntryDialog(main, false));
    }
    // Row 1 had to be turned back into entry 2. Using the row number as the entry number would
    // have overwritten Alpha, and storing in row order would have moved the entries.
    std::vector<std::string> expected = {"Zeta\tz\tpz", "Alpha\ta\tpa", "Mid\tm\tpm2"};
    EXPECT_EQ(expected, EntryTexts());
    std::vector<std::string> stored;
    ASSERT_TRUE(SafeOpens("ivy", "pw", &stored));
    EXPECT_EQ(expected, stored);
}

TEST_F(EntryDialogTest, CancelChangesNothing) {
    LogInAs("jack", "pw", {"Site\tjack\tp"});
    Select(0, true);
    {
        DialogScript script;
        script.Then([&](HWND d) {
            // Typed but never confirmed: neither the entry in memory nor its row may pick this up.
            Type(d, IDC_DESCRIPTION, "Changed");
            Click(d, IDCANCEL);
        });
        EXPECT_FALSE(OpenEntryDialog(main, false));
    }
    EXPECT_EQ(std::vector<std::string>{"Site\tjack\tp"}, EntryTexts());
    EXPECT_EQ("Site", Row(0).description);
}

TEST_F(EntryDialogTest, FullLengthFieldsAreStoredWholeAndShownWholeAgain) {
    LogInAs("kate", "pw", {});
    // Three fields at the limit make the longest possible entry, 3 * MaxFieldLength characters and
    // two tabs.
    const std::string d = Repeat('d', MaxFieldLength), u = Repeat('u', MaxFieldLength),
                      p = Repeat('p', MaxFieldLength);
    {
        DialogScript script;
        script.Then([&](HWND dlg) {
            // One more than fits: the edit keeps the longest field a safe keeps.
            Type(dlg, IDC_DESCRIPTION, d + "X");
            Type(dlg, IDC_USERNAME, u);
            Type(dlg, IDC_PASSWORD, p);
            Click(dlg, IDOK);
        });
        EXPECT_TRUE(OpenEntryDialog(main, true));
    }
    // An ASSERT, because selecting row 0 and reading entry 0 below make sense only if the entry
    // was added.
    ASSERT_EQ(1u, app.entries.count);
    Select(0, true);
    {
        DialogScript script;
        script.Then([&](HWND dlg) {
            EXPECT_EQ(d, ControlText(dlg, IDC_DESCRIPTION));
            EXPECT_EQ(u, ControlText(dlg, IDC_USERNAME));
            EXPECT_EQ(p, ControlText(dlg, IDC_PASSWORD));
            Click(dlg, IDCANCEL);
        });
        // Opened just to read the fields back, so the result is not checked here.
        OpenEntryDialog(main, false);
    }
    // The extra X is gone, and nothing was cut from the end of any field or run into the next one.
    EXPECT_EQ(d + "\t" + u + "\t" + p, std::string(app.entries.GetAt(0)));
    EXPECT_EQ(d, Row(0).description);
}

TEST_F(EntryDialogTest, TabsAndLineBreaksAreRefusedAndTheEditorKeepsWhatWasTyped) {
    LogInAs("liam", "pw", {"Site\tliam\tp"});
    struct Case {
        int control;
        const char* text;
    };
    // A tab parts the fields of an entry, so one inside a field would shift what follows it. Line
    // breaks are refused as a pair and also as a lone carriage return or line feed.
    const Case cases[] = {
        {IDC_DESCRIPTION, "with\ttab"},
        {IDC_USERNAME, "two\r\nlines"},
        {IDC_PASSWORD, "pass\tword"},
        {IDC_PASSWORD, "cr\ronly"},
        {IDC_DESCRIPTION, "lf\nonly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SeenBox box;
        HWND editor = nullptr;
        bool stayed = false;
        {
            DialogScript script;
            script
                .Then([&](HWND d) {
                    editor = d;
                    // Typed first, so that a case for another field shows this one filled; a case
                    // for the description itself replaces it.
                    Type(d, IDC_DESCRIPTION, "ok");
                    Type(d, c.control, c.text);
                    Click(d, IDOK);
                })
                .AnswerBox(&box)
                .Then([&](HWND d) {
                    stayed = d == editor;
                    // The refused text is still there with its tab or line break, neither cleaned
                    // up nor cut short at it.
                    EXPECT_EQ(c.text, ControlText(d, c.control));
                    Click(d, IDCANCEL);
                });
            EXPECT_FALSE(OpenEntryDialog(main, true));
        }
        ExpectErrorBox(box, editor, ErrorCaption, Unstorable);
        EXPECT_TRUE(stayed);
        // Checked in memory and then in the stored safe, since a refusal after the entry had been
        // added would leave it in one of the two.
        EXPECT_EQ(std::vector<std::string>{"Site\tliam\tp"}, EntryTexts());
        std::vector<std::string> stored;
        ASSERT_TRUE(SafeOpens("liam", "pw", &stored));
        EXPECT_EQ(EntryTexts(), stored);
    }
}

TEST_F(EntryDialogTest, RefusedTextCanBeCorrectedAndStored) {
    LogInAs("mona", "pw", {});
    SeenBox box;
    {
        DialogScript script;
        script
            .Then([&](HWND d) {
                Type(d, IDC_PASSWORD, "a\tb");
                Click(d, IDOK);
            })
            .AnswerBox(&box)
            .Then([&](HWND d) {
                // The editor that refused the text takes the corrected one. No second box step
                // follows, so this OK must go through.
                Type(d, IDC_PASSWORD, "ab");
                Click(d, IDOK);
            });
        EXPECT_TRUE(OpenEntryDialog(main, true));
    }
    EXPECT_TRUE(box.seen);
    // Two empty fields with their tabs, then the password "ab".
    EXPECT_EQ(std::vector<std::string>{"\t\tab"}, EntryTexts());
}

TEST_F(EntryDialogTest, DoubleClicksAddBelowTheRowsAndEditOnARow) {
    LogInAs("nina", "pw", {"Site\tnina\tp"});
    RECT client;
    GetClientRect(app.listView, &client);
    std::string caption;
    HWND owner = nullptr;
    {
        DialogScript script;
        script.Then([&](HWND d) {
            caption = WindowText(d);
            owner = GetWindow(d, GW_OWNER);
            Click(d, IDCANCEL);
        });
        // Near the bottom of the list, well below its one row, where a double click means adding.
        DoubleClick(30, client.bottom - 20);
    }
    EXPECT_EQ(AddCaption, caption);
    EXPECT_EQ(main, owner);  // the pane's top-level window

    RECT row = {};
    // The message reads from this member which part of the row is wanted before it fills in the
    // rectangle, so it must be set first.
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageA(app.listView, LVM_GETITEMRECT, 0, (LPARAM)&row));
    std::string description;
    {
        DialogScript script;
        script.Then([&](HWND d) {
            caption = WindowText(d);
            description = ControlText(d, IDC_DESCRIPTION);
            Click(d, IDCANCEL);
        });
        // The middle of the row's height and a little in from its left edge, so the click lands on
        // the row whatever its height is.
        DoubleClick(row.left + 20, (row.top + row.bottom) / 2);
    }
    EXPECT_EQ(EditCaption, caption);
    EXPECT_EQ("Site", description);
}

// ---- Generate in the entry editor --------------------------------------

bool OfTheAlphabet(const std::string& password) {
    // 90 characters: 62 letters and digits and 28 signs. Of the printable ASCII signs, the double
    // quote, the single quote, the backslash and the backquote are left out, and so is the space.
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
        "!#$%&()*+,-./:;<=>?@[]^_{|}~";
    // A generated password has exactly 20 characters; a longer one is as wrong as a shorter one.
    if (password.size() != 20) return false;
    for (char c : password)
        if (alphabet.find(c) == std::string::npos) return false;
    return true;
}

// A press of the button as the mouse makes it, handled before it returns.
void Press(HWND dialog, int control) {
    SendMessageA(GetDlgItem(dialog, control), BM_CLICK, 0, 0);
}

RECT ControlRect(HWND dialog, int control) {
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, control), &r);
    // Turns screen coordinates into the dialog's own. The rectangle is passed as two points, its
    // upper left and lower right corners.
    MapWindowPoints(nullptr, dialog, (POINT*)&r, 2);
    return r;
}

TEST_F(EntryDialogTest, GenerateStandsBesideThePasswordAndFollowsItInTheTabOrder) {
    LogInAs("olga", "pw", {});
    DialogScript script;
    script.Then([&](HWND d) {
        HWND generate = GetDlgItem(d, IDC_GENERATE);
        // Ends the step at once if the button is missing, since the checks after it need its
        // handle.
        ASSERT_NE(nullptr, generate);
        EXPECT_EQ("&Generate", ControlText(d, IDC_GENERATE));
        EXPECT_EQ(BS_PUSHBUTTON, GetWindowLongA(generate, GWL_STYLE) & 0x0F);
        // Every control in template order, each label just before its edit
        // (so that its key leads there); the labels take no part in the tab
        // order, in which the button comes right after the password edit.
        std::vector<int> order;
        // Walks the child windows in their stacking order, which for a dialog is the order in
        // which its template lists them. Labels without a number of their own show up as -1.
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            order.push_back(GetDlgCtrlID(c));
        EXPECT_EQ((std::vector<int>{-1, IDC_DESCRIPTION, -1, IDC_USERNAME, -1, IDC_PASSWORD,
                                    IDC_GENERATE, IDC_WEBADDRESSLABEL, IDC_ENTRYWEBADDRESS,
                                    IDC_NOTESLABEL, IDC_NOTES, IDC_STRONGFIELDSNOTE, IDOK, IDCANCEL}),
                  order);
        // FALSE asks for the next control rather than the previous one.
        EXPECT_EQ(generate, GetNextDlgTabItem(d, GetDlgItem(d, IDC_PASSWORD), FALSE));
        // A 1.0 safe: the web address and the notes are disabled, and out
        // of the tab order.
        EXPECT_EQ(GetDlgItem(d, IDOK), GetNextDlgTabItem(d, generate, FALSE));
        // Beside the edit, on its line, inside the dialog.
        RECT edit = ControlRect(d, IDC_PASSWORD), button = ControlRect(d, IDC_GENERATE), client;
        GetClientRect(d, &client);
        // Equal top and bottom edges put the button on the same line as the edit and make it just
        // as high.
        EXPECT_EQ(edit.top, button.top);
        EXPECT_EQ(edit.bottom, button.bottom);
        EXPECT_GT(button.left, edit.right);
        EXPECT_LE(button.right, client.right);
        // The existing controls keep their places.
        RECT ok = ControlRect(d, IDOK), description = ControlRect(d, IDC_DESCRIPTION);
        // Left, top, width and height in dialog units, not four edges.
        RECT units = {121, 87, 50, 14};
        // The size of a dialog unit depends on the dialog's font, so the places are converted for
        // this dialog instead of being written in pixels.
        MapDialogRect(d, &units);
        EXPECT_EQ(units.left, ok.left);
        EXPECT_EQ(units.top, ok.top);
        units = {7, 20, 222, 14};
        MapDialogRect(d, &units);
        // The right edge is left plus width, 7 and 222 units, with both turned into pixels before
        // they are added.
        EXPECT_EQ(units.left + units.right, description.right);
        Click(d, IDCANCEL);
    });
    EXPECT_FALSE(OpenEntryDialog(main, true));
}

TEST_F(EntryDialogTest, EachGenerateGivesANewPasswordAndOnlyOkStoresTheLast) {
    LogInAs("pete", "pw", {"Site	pete	old"});
    Select(0, true);
    // Declared outside the block, because the passwords made inside the step are judged after the
    // editor has closed.
    std::string first, second;
    {
        DialogScript script;
        script.Then([&](HWND d) {
            EXPECT_EQ("old", ControlText(d, IDC_PASSWORD));
            Press(d, IDC_GENERATE);
            // Read between the two presses, as the second one replaces the text.
            first = ControlText(d, IDC_PASSWORD);
            Press(d, IDC_GENERATE);
            second = ControlText(d, IDC_PASSWORD);
            EXPECT_TRUE(IsWindowVisible(d)) << "the editor stays open";
            // Nothing is stored before OK.
            std::vector<std::string> stored;
            // Opens the stored safe while the editor is still up; generating must have changed the
            // field and nothing else.
            EXPECT_TRUE(SafeOpens("pete", "pw", &stored));
            EXPECT_EQ(std::vector<std::string>{"Site	pete	old"}, stored);
            Click(d, IDOK);
        });
        EXPECT_TRUE(OpenEntryDialog(main, false));
    }
    EXPECT_TRUE(OfTheAlphabet(first)) << first;
    EXPECT_TRUE(OfTheAlphabet(second)) << second;
    // With 90 characters to choose from in 20 places, two equal passwords in a row would mean that
    // the second press made nothing new.
    EXPECT_NE(first, second);
    std::vector<std::string> stored;
    ASSERT_TRUE(SafeOpens("pete", "pw", &stored));
    // The last password shown is the one stored, and the description and user name are untouched.
    EXPECT_EQ(std::vector<std::string>{"Site	pete	" + second}, stored);

    // Generate and Cancel: the entry keeps the password it had.
    Select(0, true);
    {
        DialogScript script;
        script.Then([&](HWND d) {
            Press(d, IDC_GENERATE);
            // A new password did reach the field, so the check after Cancel shows that it was
            // dropped and not that none was made.
            EXPECT_NE(second, ControlText(d, IDC_PASSWORD));
            Click(d, IDCANCEL);
        });
        EXPECT_FALSE(OpenEntryDialog(main, false));
    }
    ASSERT_TRUE(SafeOpens("pete", "pw", &stored));
    EXPECT_EQ(std::vector<std::string>{"Site	pete	" + second}, stored);
}

}  // namespace
