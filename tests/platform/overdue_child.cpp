// A Qt Test program run by test_window_dialogs: scripts that leave a dialog open, each of which
// must fail its test function at the dialog's deadline, naming the dialog, and end the dialog so
// that the program goes on. Each function prints what Execute returned and what the script
// recorded; the last function shows that the functions after a failed one still run.

#include "platform/window/messagebox.h"
#include "platform/window/tdialog.h"
#include "support/windowsupport.h"

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <string>

using namespace pelrin::test;

namespace {

constexpr int kLeftOpen = 1;
constexpr int kAsksForData = 2;
constexpr int kHelpButton = 9;
constexpr std::chrono::milliseconds kShortDeadline{300};

// OK with nothing chosen only says so in a message box and stays open, as the picture options
// dialog does.
class AskingDialog : public TDialog {
public:
    AskingDialog() : TDialog(nullptr, TResId(kAsksForData)) {}
    TCommand Find(int id) override
    {
        if (TCommand command = Commands.Find(*this, id))
            return command;
        return TDialog::Find(id);
    }

private:
    void AskForData() { MessageBox(this, "You have not selected a Picture Option", "Missing data"); }
    static const TCommandTable<AskingDialog> Commands;
};
const TCommandTable<AskingDialog> AskingDialog::Commands = {{IDOK, &AskingDialog::AskForData}};

void Report(const char* name, int result, const ModalScript& script)
{
    std::printf("%s: result=%d overdue=%zu\n", name, result, script.Overdue().size());
    for (const std::string& message : script.Overdue())
        std::printf("%s: %s\n", name, message.c_str());
    std::fflush(stdout);
}

}  // namespace

class OverdueChild : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        constexpr unsigned tab = ctl::Visible | ctl::TabStop;
        RegisterDialogTemplate({.id = kLeftOpen, .caption = "Left open", .cx = 100, .cy = 60,
                                .controls = {{IDOK, ControlKind::PushButton, "OK", 5, 40, 40, 14, tab},
                                             {kHelpButton, ControlKind::PushButton, "Help", 50, 40,
                                              40, 14, tab}}});
        RegisterDialogTemplate({.id = kAsksForData, .caption = "Picture options", .cx = 100, .cy = 60,
                                .controls = {{IDOK, ControlKind::PushButton, "OK", 5, 40, 40, 14, tab}}});
    }

    // "Help" has no handler: the dialog stays open after the script's one action.
    void actionLeavesTheDialogOpen()
    {
        ModalScript script;
        script.SetDeadline(kShortDeadline).Then(Click(kHelpButton));
        TDialog dialog(nullptr, TResId(kLeftOpen));
        Report("left open", dialog.Execute(), script);
    }

    // OK opens "Missing data"; Escape ends the box, and the dialog waits for an answer that no
    // action gives.
    void escapeOnTheBoxLeavesItsDialogOpen()
    {
        ModalScript script;
        script.SetDeadline(kShortDeadline).Then(Click(IDOK)).Then(Key(Qt::Key_Escape));
        AskingDialog dialog;
        Report("box escaped", dialog.Execute(), script);
    }

    // The box's own action leaves it open, inside the dialog's loop: the box fails at its
    // deadline and is ended, and then the dialog, also still open, fails at its own.
    void nestedBoxLeftOpen()
    {
        ModalScript script;
        script.SetDeadline(kShortDeadline).Then(Click(IDOK)).Then([](QWidget&) {});
        AskingDialog dialog;
        Report("nested", dialog.Execute(), script);
    }

    void laterFunctionsRun()
    {
        ModalScript script;
        script.SetDeadline(kShortDeadline).Then(Click(IDOK));
        TDialog dialog(nullptr, TResId(kLeftOpen));
        const int result = dialog.Execute();
        Report("later", result, script);
        QCOMPARE(result, IDOK);
    }
};

QTEST_MAIN(OverdueChild)
#include "overdue_child.moc"
