// The two dialogs of a renaming job, each run through its real modal loop: their templates (frame,
// controls, tab order); the directory and file-type dialog (checks and their messages, the
// check-box interlock, the stored TypeCode value, Browse, Help, a path longer than the entry) and
// the name-conflict dialog (texts, answers, refused names).

#include "engine/job/jobstate.h"
#include "app/tdlg1.h"
#include "app/tdlg2.h"
#include "engine/testdir.h"
#include "platform/window/controls.h"
#include "platform/window/dialogunits.h"
#include "platform/window/messagebox.h"
#include "platform/window/modal.h"
#include "platform/window/tapplication.h"
#include "support/windowsupport.h"
#include "platform/window/text.h"
#include "platform/window/tframewindow.h"
#include "res/resources.h"
#include "settings/profile.h"
#include "support/testhome.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace pelrin;
using namespace pelrin::test;
using pelrin::testing::TestDir;

namespace {

// The boxes of the directory dialog in index order, as "0"/"1" characters.
std::string BoxStates(QWidget& modal)
{
    std::string states;
    for (int id : ID_TypeBox) {
        auto* box = qobject_cast<QAbstractButton*>(Control(modal, id));
        states += box && box->isChecked() ? '1' : '0';
    }
    return states;
}

std::string EditText(QWidget& modal, int id)
{
    auto* edit = qobject_cast<QLineEdit*>(Control(modal, id));
    return edit ? FromQString(edit->text()) : std::string("<no edit>");
}

bool Shown(QWidget& modal, int id)
{
    QWidget* control = Control(modal, id);
    return control && control->isVisible();
}

// An action that only looks: runs check on the modal widget and leaves the dialog running.
ModalAction Look(std::function<void(QWidget&)> check)
{
    return [check = std::move(check)](QWidget& modal) { check(modal); };
}

// Replaces "$D" in text by dir.
std::string WithDir(std::string text, const std::string& dir)
{
    for (std::size_t at = text.find("$D"); at != std::string::npos; at = text.find("$D"))
        text.replace(at, 2, dir);
    return text;
}

std::string StoredTypeCode()
{
    std::string value;
    GetPrivateProfileString(kSettingsSection, kTypeCodeKey, "<none>", value, 100,
                            kSettingsFileName);
    return value;
}

void StoreTypeCode(const std::string& value)
{
    QVERIFY(WritePrivateProfileString(kSettingsSection, kTypeCodeKey, value, kSettingsFileName));
}

QRect Pixels(const QRect& dialogUnits)
{
    return DialogUnitsToPixels(dialogUnits, DialogFontBaseUnits());
}

// The job's dialogs as the program makes them, from their templates, not yet set up or shown.
std::unique_ptr<TDialog> MakeJobDialog(TWindow* owner, int templateId)
{
    if (templateId == 1)
        return std::make_unique<TDlg1>(owner, TResId(1));
    return std::make_unique<TDlg2>(owner, TResId(templateId));
}

// The ids of the controls that Tab stops on, in the order it moves through them.
QList<int> TabOrder(QWidget& dialog)
{
    QList<int> ids;
    for (QWidget* widget = dialog.nextInFocusChain(); widget && widget != &dialog;
         widget = widget->nextInFocusChain()) {
        if (ControlIdOf(*widget) != 0 && (widget->focusPolicy() & Qt::TabFocus))
            ids << ControlIdOf(*widget);
    }
    return ids;
}

} // namespace

class TestJobDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void templateFrames_data();
    void templateFrames();
    void templateControls_data();
    void templateControls();

    void entryChecks_data();
    void entryChecks();
    void entryShowsTheAbsolutePath();
    void storedValueAndInterlock_data();
    void storedValueAndInterlock();
    void browse_data();
    void browse();
    void browseThenRename();
    void lastFolderPreviewButtonAndTabOrder();
    void helpOpensOverTheDialog();
    void longPathIsTakenWhole_data();
    void longPathIsTakenWhole();

    void conflictTexts_data();
    void conflictTexts();
    void conflictDialogOpening();
    void conflictDialogTakenName_data();
    void conflictDialogTakenName();
    void questionAtAnyPathLength_data();
    void questionAtAnyPathLength();
    void conflictAnswers_data();
    void conflictAnswers();
    void conflictNameByKeyboard();
    void conflictChoicesByKeyboard_data();
    void conflictChoicesByKeyboard();

private:
    std::unique_ptr<TestDir> m_cwd;     // working directory of the test
    std::unique_ptr<TestDir> m_tree;    // directories the dialogs are pointed at
    std::unique_ptr<TFrameWindow> m_owner;
    std::string m_oldCwd;
};

void TestJobDialogs::initTestCase()
{
    RegisterResources();
    char* cwd = ::getcwd(nullptr, 0);
    m_oldCwd = cwd ? cwd : "/";
    std::free(cwd);
}

void TestJobDialogs::init()
{
    FreshHome();
    m_cwd = std::make_unique<TestDir>();
    m_tree = std::make_unique<TestDir>();
    QCOMPARE(::chdir(m_cwd->path().c_str()), 0);
    m_owner = std::make_unique<TFrameWindow>(nullptr, "owner");
    m_owner->Show(SW_SHOW);
    job = JobState{};
}

void TestJobDialogs::cleanup()
{
    m_owner.reset();
    QCOMPARE(::chdir(m_oldCwd.c_str()), 0);
    m_tree.reset();
    m_cwd.reset();
}

// ---- The templates ----------------------------------------------------------------------------

// Each dialog's frame: caption, client size, close box and context-help button, fixed size, the
// place over the owner's client area, and the order in which Tab moves (the template order).
void TestJobDialogs::templateFrames_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");  // dialog units
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<bool>("contextHelp");
    QTest::addColumn<QList<int>>("tabOrder");

    QTest::newRow("1 directory") << 1 << "Address of Parent Directory " << QSize(240, 155) << true
                                 << true << QList<int>{102, 1, 2, 104, 101, 109, 106, 107, 9};
    // The two choices are one stop of Tab: the first while neither is checked.
    QTest::newRow("12 conflict") << 12 << "No name problem" << QSize(240, 160) << false << false
                                 << QList<int>{104, 1, 102, 106, 107};
}

void TestJobDialogs::templateFrames()
{
    QFETCH(int, templateId);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(bool, closeBox);
    QFETCH(bool, contextHelp);
    QFETCH(QList<int>, tabOrder);

    std::unique_ptr<TDialog> dialog = MakeJobDialog(m_owner.get(), templateId);
    QDialog& widget = *dialog->DialogWidget();
    QCOMPARE(widget.windowTitle(), caption);
    const QSize pixels = Pixels(QRect(QPoint(0, 0), size)).size();
    QCOMPARE(widget.size(), pixels);
    QCOMPARE(widget.minimumSize(), pixels);  // a modal frame: fixed size
    QCOMPARE(widget.maximumSize(), pixels);
    QCOMPARE(widget.windowFlags().testFlag(Qt::WindowCloseButtonHint), closeBox);
    QCOMPARE(widget.windowFlags().testFlag(Qt::WindowSystemMenuHint), closeBox);
    QCOMPARE(widget.windowFlags().testFlag(Qt::WindowContextHelpButtonHint), contextHelp);
    QCOMPARE(TabOrder(widget), tabOrder);

    // Shown with its outer top-left corner at 0, 0 of the owner's client area, for an owner whose
    // client area begins at 20, 30 of the screen (no dialog is placed past the screen's edge).
    QWidget& ownerFrame = *m_owner->GetWidget();
    ownerFrame.move(ownerFrame.pos() + QPoint(20, 30) -
                    m_owner->ClientWidget()->mapToGlobal(QPoint(0, 0)));
    QPoint corner;
    ModalScript script;
    script.Then(Sequence({Look([&corner](QWidget& modal) { corner = modal.frameGeometry().topLeft(); }),
                          Key(Qt::Key_Escape)}));
    dialog->Execute();
    QCOMPARE(script.Unexpected(), 0);
    QCOMPARE(corner, m_owner->ClientWidget()->mapToGlobal(QPoint(0, 0)));
}

// Every control of the two templates: id, kind, text, rectangle, whether it starts visible, takes
// Tab, is the default push button, and what matters of its kind. The job's dialogs have no default
// push button but "DoThat!". Of the edits, the directory entry scrolls and takes a path of any
// length; the conflict dialog's name entry stops at its right edge.
void TestJobDialogs::templateControls_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("rect");  // dialog units
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("tabStop");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<QString>("detail");  // "text left", "scrolls", "stops at the edge", "wraps"

    const auto row = [](int templateId, int id, const char* kind, const char* text, QRect rect,
                        bool visible, bool tabStop, bool isDefault, const char* detail) {
        QTest::addRow("%d: %d %s", templateId, id, kind)
            << templateId << id << QString(kind) << QString(text) << rect << visible << tabStop
            << isDefault << QString(detail);
    };
    row(1, 102, "QLineEdit", "", {22, 16, 201, 15}, true, true, false, "scrolls");
    row(1, 1, "QPushButton", "Rename Files", {173, 129, 46, 14}, true, true, false, "");
    row(1, 2, "QPushButton", "Cancel", {85, 129, 46, 14}, true, true, false, "");
    row(1, 103, "QLabel", "Full address of Directory to be examined", {58, 35, 136, 10}, true,
        false, false, "wraps");
    row(1, 104, "QPushButton", "Browse", {173, 47, 50, 14}, true, true, false, "");
    row(1, 101, "QCheckBox", "All files", {99, 66, 52, 9}, true, true, false, "text left");
    row(1, 109, "QCheckBox", "mp3 files", {99, 77, 52, 9}, true, true, false, "text left");
    row(1, 106, "QCheckBox", "m4a files", {99, 88, 52, 9}, true, true, false, "text left");
    row(1, 107, "QCheckBox", "m4p files", {99, 99, 52, 9}, true, true, false, "text left");
    row(1, 105, "QLabel", "Select files types to be renamed", {52, 74, 55, 25}, true, false, false,
        "wraps");
    row(1, 108, "QFrame", "", {47, 60, 112, 55}, false, false, false, "");
    row(1, 9, "QPushButton", "Help", {21, 129, 46, 14}, true, true, false, "");
    row(12, 104, "QLineEdit", "", {38, 79, 143, 16}, true, true, false, "stops at the edge");
    row(12, 1, "QPushButton", "&DoThat!", {160, 126, 50, 14}, true, true, true, "");
    row(12, 101, "QLabel", "", {24, 10, 182, 31}, true, false, false, "wraps");
    row(12, 102, "QRadioButton", "Provide Name", {46, 48, 120, 12}, true, true, false, "");
    // The choices are one stop of Tab, the first while none is checked (the dialog checks "Skip
    // Renaming" when it opens, which then takes Tab).
    row(12, 103, "QRadioButton", "Skip Renaming", {46, 62, 120, 12}, true, false, false, "");
    row(12, 105, "QLabel", "", {14, 100, 186, 10}, true, false, false, "wraps");
    row(12, 106, "QPushButton", "Exit", {50, 127, 50, 14}, true, true, false, "");
    row(12, 107, "QCheckBox", "Skip all remaining questions", {50, 145, 160, 10}, true, true, false, "");
}

void TestJobDialogs::templateControls()
{
    QFETCH(int, templateId);
    QFETCH(int, id);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, rect);
    QFETCH(bool, visible);
    QFETCH(bool, tabStop);
    QFETCH(bool, isDefault);
    QFETCH(QString, detail);

    std::unique_ptr<TDialog> dialog = MakeJobDialog(m_owner.get(), templateId);
    QWidget* control = dialog->ChildWidget(id);
    QVERIFY(control);
    QVERIFY2(control->inherits(kind.toUtf8().constData()), control->metaObject()->className());
    QCOMPARE(control->parentWidget(), dialog->DialogWidget());
    QCOMPARE(control->geometry(), Pixels(rect));
    QCOMPARE(!control->isHidden(), visible);
    QCOMPARE(bool(control->focusPolicy() & Qt::TabFocus), tabStop);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), text);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        QCOMPARE(label->wordWrap(), detail == "wraps");
    }
    if (auto* push = qobject_cast<QPushButton*>(control))
        QCOMPARE(push->isDefault(), isDefault);
    if (auto* box = qobject_cast<QCheckBox*>(control))
        QCOMPARE(box->layoutDirection() == Qt::RightToLeft, detail == "text left");
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QVERIFY(edit->text().isEmpty());
        QVERIFY(edit->hasFrame());
        // Far more than fits: a scrolling edit takes all of it, the other stops at its edge.
        const std::string wide(300, 'W');
        QVERIFY(TypeText(*dialog->DialogWidget(), id, wide));
        const QString kept = edit->text();
        if (detail == "scrolls") {
            QCOMPARE(kept, QString::fromStdString(wide));
        } else {
            QVERIFY(!kept.isEmpty());
            QVERIFY(edit->fontMetrics().horizontalAdvance(kept) < edit->width());
        }
    }
}

// ---- Directory and file-type dialog -----------------------------------------------------------

// One press of "Rename Files" per row. A rejected entry shows exactly one message and leaves the
// dialog open (it is then cancelled); an accepted one closes the dialog with IDOK. Rows with
// several faults show that the checks run in their fixed order.
void TestJobDialogs::entryChecks_data()
{
    QTest::addColumn<QString>("stored");    // TypeCode before the dialog opens ("" : none)
    QTest::addColumn<QString>("entry");     // typed; $D is a directory that exists
    QTest::addColumn<QList<int>>("clicks");  // boxes clicked before "Rename Files"
    QTest::addColumn<QString>("caption");   // the message's caption, "" when accepted
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exclamation");
    QTest::addColumn<QString>("topDir");    // accepted: TopDir; $D as above
    QTest::addColumn<QString>("typeCode");  // TypeCode stored afterwards

    const QString semicolon = "Semicolon ';' in place of Colon ':' after drive letter!";
    const QString missing = "The Directory does not seem to exist!";
    const QString noType = "You have not selected the file type to be renamed";
    const QList<int> mp3{109};

    QTest::newRow("semicolon before every other check")
        << "" << "c;/no/such" << QList<int>{} << "Typing Error!" << semicolon << true << ""
        << "<none>";
    QTest::newRow("semicolon even for a directory that exists")
        << "" << "a;b" << mp3 << "Typing Error!" << semicolon << true << "" << "<none>";
    QTest::newRow("empty entry") << "" << "" << mp3 << "Entry Error" << "No Directory Entered"
                                 << false << "" << "<none>";
    QTest::newRow("one character goes on to the existence test")
        << "" << ";" << mp3 << "Entry Error" << missing << true << "" << "<none>";
    QTest::newRow("missing directory before missing types")
        << "" << "$D/none" << QList<int>{} << "Entry Error" << missing << true << "" << "<none>";
    QTest::newRow("no type ticked") << "" << "$D" << QList<int>{} << "Missing information"
                                    << noType << false << "" << "<none>";
    QTest::newRow("only the boxes of this press count")
        << "0100" << "$D" << mp3 << "Missing information" << noType << false << "" << "0100";
    QTest::newRow("mp3 files") << "" << "$D" << mp3 << "" << "" << false << "$D" << "0100";
    QTest::newRow("trailing slashes go") << "" << "$D///" << QList<int>{101} << "" << "" << false
                                         << "$D" << "1000";
    QTest::newRow("a backslash is a name character")
        << "" << "$D/back\\" << QList<int>{107} << "" << "" << false << "$D/back\\" << "0001";
    QTest::newRow("the root directory") << "" << "/" << QList<int>{106} << "" << "" << false
                                        << "/" << "0010";
    QTest::newRow("relative to the working directory")
        << "1000" << "sub" << QList<int>{109, 106, 107} << "" << "" << false << "$C/sub"
        << "0111";
    QTest::newRow("dot and slashes tidied") << "" << "./sub//" << mp3 << "" << "" << false
                                            << "$C/sub" << "0100";
    QTest::newRow("home") << "" << "~" << mp3 << "" << "" << false << "$D/home" << "0100";
    QTest::newRow("below home") << "" << "~/Music" << mp3 << "" << "" << false
                                << "$D/home/Music" << "0100";
    QTest::newRow("a link to a directory is kept as typed")
        << "" << "$D/link" << mp3 << "" << "" << false << "$D/link" << "0100";
    QTest::newRow("missing parent") << "" << "$D/none/deeper" << mp3 << "Entry Error" << missing
                                    << true << "" << "<none>";
    QTest::newRow("regular file") << "" << "$D/song.mp3" << mp3 << "Entry Error" << missing
                                  << true << "" << "<none>";
    QTest::newRow("broken link") << "" << "$D/broken" << mp3 << "Entry Error" << missing << true
                                 << "" << "<none>";
    QTest::newRow("missing below home") << "" << "~/none" << mp3 << "Entry Error" << missing
                                        << true << "" << "<none>";
}

void TestJobDialogs::entryChecks()
{
    QFETCH(QString, stored);
    QFETCH(QString, entry);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(bool, exclamation);
    QFETCH(QString, topDir);
    QFETCH(QString, typeCode);

    m_tree->createAll({"back\\/", "home/Music/", "song.mp3", "broken -> nowhere", "link -> back\\"});
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(*m_tree / "home"));
    m_cwd->createAll({"a;b/", "sub/"});
    if (!stored.isEmpty())
        StoreTypeCode(stored.toStdString());
    const std::string dir = m_tree->path();

    const auto expand = [&](const QString& text) {
        std::string out = WithDir(text.toStdString(), dir);
        for (std::size_t at = out.find("$C"); at != std::string::npos; at = out.find("$C"))
            out.replace(at, 2, m_cwd->path());
        return out;
    };
    std::vector<ModalAction> actions{Type(102, expand(entry))};
    for (int id : clicks)
        actions.push_back(Click(id));
    actions.push_back(Click(IDOK));
    const bool rejected = !caption.isEmpty();
    if (rejected)
        actions.push_back(Key(Qt::Key_Escape));

    MessageBoxRecorder boxes;
    ModalScript script;
    script.Then(Sequence(actions));
    TDlg1 dialog(m_owner.get(), TResId(1));
    const int result = dialog.Execute();
    qputenv("HOME", oldHome);

    QCOMPARE(script.Unexpected(), 0);
    if (rejected) {
        QCOMPARE(result, IDCANCEL);
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        const MessageBoxRecord& box = boxes.Boxes().front();
        QCOMPARE(box.caption, caption.toStdString());
        QCOMPARE(box.text, text.toStdString());
        QCOMPARE(box.exclamation(), exclamation);
        QCOMPARE(box.owner, static_cast<TWindow*>(&dialog));
    } else {
        QCOMPARE(result, IDOK);
        QVERIFY(boxes.Boxes().empty());
        QCOMPARE(job.TopDir, expand(topDir));
        for (std::size_t i = 0; i < 4; ++i)
            QCOMPARE(job.typecode[i], typeCode.toStdString()[i] == '1');
    }
    QCOMPARE(StoredTypeCode(), typeCode.toStdString());
    // The existence test leaves nothing behind.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(dir + "/none")));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(m_cwd->path() + "/;")));
}

// Once pressed, the entry shows the absolute path that was checked, also when the dialog stays
// open for another reason.
void TestJobDialogs::entryShowsTheAbsolutePath()
{
    m_cwd->createAll({"sub/"});
    std::string shown;
    MessageBoxRecorder boxes;
    ModalScript script;
    script.Then(Sequence({Type(102, "sub/"), Click(IDOK),
                          Look([&](QWidget& modal) { shown = EditText(modal, 102); }),
                          Key(Qt::Key_Escape)}));
    TDlg1 dialog(m_owner.get(), TResId(1));
    QCOMPARE(dialog.Execute(), IDCANCEL);
    QCOMPARE(boxes.Boxes().size(), std::size_t{1});
    QCOMPARE(boxes.Boxes()[0].caption, std::string("Missing information"));
    QCOMPARE(shown, *m_cwd / "sub");
}

// The boxes that a stored TypeCode value ticks at opening, and what clicks do to them.
void TestJobDialogs::storedValueAndInterlock_data()
{
    QTest::addColumn<QString>("stored");  // "-": no settings file at all
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("boxes");   // states after the clicks, in index order

    QTest::newRow("no settings file") << "-" << QList<int>{} << "0000";
    QTest::newRow("empty value") << "" << QList<int>{} << "0000";
    QTest::newRow("mp3 and m4p") << "0101" << QList<int>{} << "0101";
    QTest::newRow("a single 1") << "1" << QList<int>{} << "1000";
    QTest::newRow("hand-edited 1100 ticks both") << "1100" << QList<int>{} << "1100";
    QTest::newRow("only 1 counts") << "x1y1z" << QList<int>{} << "0101";
    QTest::newRow("first four of eight") << "11111111" << QList<int>{} << "1111";
    QTest::newRow("all files clears the types") << "0111" << QList<int>{101} << "1000";
    QTest::newRow("all files twice") << "" << QList<int>{101, 101} << "0000";
    QTest::newRow("a type clears all files") << "1000" << QList<int>{109} << "0100";
    QTest::newRow("a type twice") << "1000" << QList<int>{109, 109} << "0000";
    QTest::newRow("a type after 1100") << "1100" << QList<int>{106} << "0110";
    QTest::newRow("types add up") << "" << QList<int>{109, 107} << "0101";
}

void TestJobDialogs::storedValueAndInterlock()
{
    QFETCH(QString, stored);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, boxes);

    if (stored != "-")
        StoreTypeCode(stored.toStdString());

    std::string seen;
    std::vector<ModalAction> actions;
    for (int id : clicks)
        actions.push_back(Click(id));
    actions.push_back(Look([&seen](QWidget& modal) { seen = BoxStates(modal); }));
    actions.push_back(Key(Qt::Key_Escape));

    ModalScript script;
    script.Then(Sequence(actions));
    TDlg1 dialog(m_owner.get(), TResId(1));
    QCOMPARE(dialog.Execute(), IDCANCEL);
    QCOMPARE(seen, boxes.toStdString());
    // Neither opening nor cancelling writes the value.
    QCOMPARE(StoredTypeCode(), stored == "-" ? std::string("<none>") : stored.toStdString());
}

void TestJobDialogs::browse_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("outcome");    // 0 chosen, 1 cancelled, 2 failed
    QTest::addColumn<QString>("chosen");  // $D as in entryChecks
    QTest::addColumn<QString>("edit");    // the edit box afterwards
    QTest::addColumn<QString>("message");  // "" : no message
    QTest::addColumn<QString>("start");   // where the chooser opens; $H: home

    QTest::newRow("a folder") << "junk" << 0 << "$D/sub dir/deeper" << "$D/sub dir/deeper" << ""
                              << "$H";
    QTest::newRow("opens at the folder typed") << "$D" << 0 << "$D/a.b/" << "$D/a.b" << "" << "$D";
    QTest::newRow("the root directory") << "" << 0 << "/" << "/" << "" << "$H";
    QTest::newRow("cancelled") << "abc" << 1 << "" << "abc" << "" << "$H";
    QTest::newRow("failed") << "abc" << 2 << "" << "abc" << "Error #12290 occurred." << "$H";
}

void TestJobDialogs::browse()
{
    QFETCH(QString, typed);
    QFETCH(int, outcome);
    QFETCH(QString, chosen);
    QFETCH(QString, edit);
    QFETCH(QString, message);
    QFETCH(QString, start);

    const std::string dir = m_tree->path();
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(m_cwd->path()));
    const FileOpenOutcome answer = outcome == 0   ? Chosen(WithDir(chosen.toStdString(), dir))
                                   : outcome == 1 ? Cancelled()
                                                  : Failed(12290);
    FileChooserStub chooser({answer});
    MessageBoxRecorder boxes;
    ModalScript script;
    std::string seen;
    script.Then(Sequence({Type(102, WithDir(typed.toStdString(), dir)), Click(104),
                          Look([&seen](QWidget& modal) { seen = EditText(modal, 102); }),
                          Key(Qt::Key_Escape)}));
    TDlg1 dialog(m_owner.get(), TResId(1));
    QCOMPARE(dialog.Execute(), IDCANCEL);
    qputenv("HOME", oldHome);

    QCOMPARE(seen, WithDir(edit.toStdString(), dir));
    QCOMPARE(chooser.Requests().size(), std::size_t{1});
    const TOpenSaveData& request = chooser.Requests().front();
    // A folder chooser, not a file picker.
    QCOMPARE(request.Flags, OFN_PICKFOLDERS);
    QCOMPARE(request.InitialDir, start == "$H" ? m_cwd->path() : WithDir(start.toStdString(), dir));
    if (message.isEmpty()) {
        QVERIFY(boxes.Boxes().empty());
    } else {
        QCOMPARE(boxes.Boxes().size(), std::size_t{1});
        QCOMPARE(boxes.Boxes()[0].text, message.toStdString());
        QCOMPARE(boxes.Boxes()[0].caption, std::string("ERROR"));
        QVERIFY(boxes.Boxes()[0].exclamation());
    }
}

// A browsed folder is what "Rename Files" then takes; browsing alone changes nothing.
void TestJobDialogs::browseThenRename()
{
    m_tree->createAll({"Album/01 Song.mp3"});
    FileChooserStub chooser({Chosen(*m_tree / "Album")});
    ModalScript script;
    std::string topDirAfterBrowse = "unchanged";
    job.TopDir = "unchanged";
    script.Then(Sequence({Click(104), Look([&](QWidget&) { topDirAfterBrowse = job.TopDir; }),
                          Click(109), Click(IDOK)}));
    TDlg1 dialog(m_owner.get(), TResId(1));
    QCOMPARE(dialog.Execute(), IDOK);
    QCOMPARE(topDirAfterBrowse, std::string("unchanged"));
    QCOMPARE(job.TopDir, *m_tree / "Album");
    char* cwd = ::getcwd(nullptr, 0);
    QCOMPARE(std::string(cwd), m_cwd->path());  // browsing does not move the working directory
    std::free(cwd);
}

// The folder of the last accepted job is offered (selected, so that typing replaces it) while it
// is there; a folder that is gone is not offered. For a preview the default button reads
// "Preview". Tab follows the screen: entry, Browse, the four boxes, then the buttons.
void TestJobDialogs::lastFolderPreviewButtonAndTabOrder()
{
    m_tree->createAll({"Album/", "Gone/"});
    auto run = [&](bool forPreview, std::string* entry, QString* button, QList<int>* order,
                   std::vector<ModalAction> then) {
        ModalScript script;
        std::vector<ModalAction> steps{Look([&](QWidget& modal) {
            *entry = EditText(modal, 102);
            *button = qobject_cast<QAbstractButton*>(Control(modal, IDOK))->text();
            *order = TabOrder(modal);
        })};
        steps.insert(steps.end(), then.begin(), then.end());
        script.Then(Sequence(steps));
        TDlg1 dialog(m_owner.get(), TResId(1));
        if (forPreview)
            dialog.ForPreview();
        return dialog.Execute();
    };
    std::string entry;
    QString button;
    QList<int> order;
    QCOMPARE(run(false, &entry, &button, &order,
                 {Type(102, *m_tree / "Album"), Click(109), Click(IDOK)}),
             IDOK);
    QCOMPARE(entry, std::string());
    QCOMPARE(button, QString("Rename Files"));
    QCOMPARE(order, (QList<int>{102, 104, 101, 109, 106, 107, 1, 2, 9}));

    // Offered and selected: what the user types replaces it.
    ModalAction typeOver = [&](QWidget& modal) {
        QTest::keyClicks(Control(modal, 102), QString::fromStdString(*m_tree / "Gone"));
    };
    QCOMPARE(run(true, &entry, &button, &order, {typeOver, Click(IDOK)}), IDOK);
    QCOMPARE(entry, *m_tree / "Album");
    QCOMPARE(button, QString("Preview"));
    QCOMPARE(job.TopDir, *m_tree / "Gone");

    std::filesystem::remove(*m_tree / "Gone");
    QCOMPARE(run(false, &entry, &button, &order, {Key(Qt::Key_Escape)}), IDCANCEL);
    QCOMPARE(entry, std::string());
}

void TestJobDialogs::helpOpensOverTheDialog()
{
    ModalScript script;
    QWidget* helpParent = nullptr;
    QWidget* directoryDialog = nullptr;
    std::string afterHelp;
    script
        .Then(Sequence({Type(102, "/music"), Click(109),
                        Look([&](QWidget& modal) { directoryDialog = &modal; }), Click(9),
                        Look([&](QWidget& modal) {
                            afterHelp = EditText(modal, 102) + "|" + BoxStates(modal);
                        }),
                        Key(Qt::Key_Escape)}))
        .Then([&](QWidget& help) {
            helpParent = help.parentWidget();
            ClickControl(help, 2);
        });
    TDlg1 dialog(m_owner.get(), TResId(1));
    QCOMPARE(dialog.Execute(), IDCANCEL);

    QCOMPARE(script.Unexpected(), 0);
    const std::vector<std::string> titles{"Address of Parent Directory ", "File Type help"};
    QCOMPARE(script.Titles(), titles);
    QVERIFY(directoryDialog != nullptr);
    QCOMPARE(helpParent, directoryDialog);
    QCOMPARE(afterHelp, std::string("/music|0100"));
}

// A path far wider than the entry is taken whole, however it got there: typed key by key,
// pasted, or typed on after Browse. The entry keeps its size and scrolls. Cut at the entry's edge,
// the path would name a folder that does not exist, or one above the chosen one.
void TestJobDialogs::longPathIsTakenWhole_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("typed") << "typed";
    QTest::newRow("pasted") << "pasted";
    QTest::newRow("browsed, then typed on") << "browsed";
}

void TestJobDialogs::longPathIsTakenWhole()
{
    QFETCH(QString, how);
    const std::string album = "Music/Artist With A Fairly Long Name/Album With An Even Longer "
                              "Title (Remastered And Expanded Edition, With Bonus Tracks)";
    m_tree->createAll({album + "/01 Intro.mp3", album + "/Disc 1/"});
    const std::string path = *m_tree / (album + "/Disc 1");
    FileChooserStub chooser({Chosen(*m_tree / album)});

    QRect entryRect;
    bool wider = false;
    std::string shown;
    MessageBoxRecorder boxes;
    ModalScript script;
    script.Then([&](QWidget& modal) {
        auto* entry = qobject_cast<QLineEdit*>(Control(modal, 102));
        if (!entry)
            return;
        entry->setFocus();
        if (how == "typed") {
            QTest::keyClicks(entry, QString::fromStdString(path));
        } else if (how == "pasted") {
            QGuiApplication::clipboard()->setText(QString::fromStdString(path));
            QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
        } else {
            ClickControl(modal, 104);
            entry->end(false);
            QTest::keyClicks(entry, "/Disc 1");
        }
        shown = EditText(modal, 102);
        entryRect = entry->geometry();
        wider = entry->fontMetrics().horizontalAdvance(entry->text()) > 2 * entry->width();
        ClickControl(modal, 109);
        ClickControl(modal, IDOK);
        if (modal.isVisible())  // the entry was refused: no need to wait for the deadline
            PressKey(modal, Qt::Key_Escape);
    });
    TDlg1 dialog(m_owner.get(), TResId(1));
    QCOMPARE(dialog.Execute(), IDOK);

    QVERIFY(wider);  // the case that matters: far more than the entry shows
    QCOMPARE(entryRect, Pixels(QRect(22, 16, 201, 15)));
    QCOMPARE(shown, path);
    QVERIFY(boxes.Boxes().empty());
    QCOMPARE(job.TopDir, path);
}

// ---- Name-conflict dialog ---------------------------------------------------------------------

void TestJobDialogs::conflictTexts_data()
{
    QTest::addColumn<int>("errorkey");
    QTest::addColumn<QString>("globdir");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("prompt");

    const QString provide = "Please provide a name (without extension) for file ";
    QTest::newRow("no name left") << 1 << "/m/123.mp3"
                                  << "/m/123.mp3\n\nHas has no name after deletion of numerals\n"
                                     "What do you wish to do ?"
                                  << provide + "123";
    QTest::newRow("no name left, no extension")
        << 1 << "/m/07" << "/m/07\n\nHas has no name after deletion of numerals\nWhat do you "
                           "wish to do ?"
        << provide + "07";
    QTest::newRow("a newline in a name shows as a mark the fonts have")
        << 1 << "/m/new\nline/12\n.mp3"
        << QString::fromUtf8("/m/new\u21B5line/12\u21B5.mp3\n\nHas has no name after deletion of "
                             "numerals\nWhat do you wish to do ?")
        << provide + QString::fromUtf8("12\u21B5");
    QTest::newRow("name taken: digits become spaces")
        << 2 << "/m/02 Song.mp3" << "Trying to rename '/m/02 Song.mp3'\nbut    Song.mp3 already exists"
        << provide + "   Song";
    QTest::newRow("only the leading digits")
        << 2 << "/m/1999 Song 2.MP3"
        << "Trying to rename '/m/1999 Song 2.MP3'\nbut      Song 2.MP3 already exists"
        << provide + "     Song 2";
    QTest::newRow("an ampersand is shown as one")
        << 2 << "/m/Tom & Jerry/01 Tom & Jerry.mp3"
        << "Trying to rename '/m/Tom && Jerry/01 Tom && Jerry.mp3'\nbut    Tom && Jerry.mp3 "
           "already exists"
        << provide + "   Tom && Jerry";
}

void TestJobDialogs::conflictTexts()
{
    QFETCH(int, errorkey);
    QFETCH(QString, globdir);
    QFETCH(QString, question);
    QFETCH(QString, prompt);

    const ConflictTexts texts = ConflictTextsFor(errorkey, globdir.toStdString());
    QCOMPARE(QString::fromStdString(texts.question), question);
    QCOMPARE(QString::fromStdString(texts.prompt), prompt);
}

// What the dialog shows when it opens, and how "Provide Name" changes it.
void TestJobDialogs::conflictDialogOpening()
{
    JobState state;
    state.errorkey = kNameTaken;
    state.globdir = "/m/02 Tom & Jerry.mp3";
    state.gdirc = "/m/";
    state.gext = ".mp3";

    QString title, question, prompt;
    bool closeBox = true;
    std::string atOpening, afterProvide;
    auto visibility = [](QWidget& modal) {
        std::string v;
        for (int id : {104, 105, 102, 103})
            v += Shown(modal, id) ? '1' : '0';
        auto* provide = qobject_cast<QAbstractButton*>(Control(modal, 102));
        auto* skip = qobject_cast<QAbstractButton*>(Control(modal, 103));
        v += std::string("|") + (provide->isChecked() ? '1' : '0') + (skip->isChecked() ? '1' : '0');
        return v;
    };
    ModalScript script;
    script.Then(Sequence({Look([&](QWidget& modal) {
                              title = modal.windowTitle();
                              closeBox = modal.windowFlags().testAnyFlags(
                                  Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
                              question = qobject_cast<QLabel*>(Control(modal, 101))->text();
                              prompt = qobject_cast<QLabel*>(Control(modal, 105))->text();
                              atOpening = visibility(modal);
                          }),
                          Click(102),
                          Look([&](QWidget& modal) { afterProvide = visibility(modal); }),
                          Key(Qt::Key_Escape)}));
    DialogConflictQuestion(*m_owner).Ask(state);

    QCOMPARE(title, QString("No name problem"));
    QVERIFY(!closeBox);
    QCOMPARE(question, QString("Trying to rename '/m/02 Tom & Jerry.mp3'\nbut    Tom & Jerry.mp3 "
                               "already exists"));
    QCOMPARE(prompt, QString("Please provide a name (without extension) for file    Tom & Jerry"));
    // entry, prompt, "Provide Name", "Skip Renaming" | checked: "Provide Name", "Skip Renaming"
    QCOMPARE(atOpening, std::string("0011|01"));
    QCOMPARE(afterProvide, std::string("1110|10"));
}

// The taken name: with both rule options off the question shows the file's name with its digits
// as spaces, as the program always has; with either on, the name that is taken, as it is.
void TestJobDialogs::conflictDialogTakenName_data()
{
    QTest::addColumn<bool>("separators");
    QTest::addColumn<bool>("keepTitleNumbers");
    QTest::addColumn<QString>("question");
    const QString asked = "Trying to rename '/m/1-01 Song.mp3'\n";
    QTest::newRow("both off") << false << false << asked + "but  -01 Song.mp3 already exists";
    QTest::newRow("separators") << true << false << asked + "but Song.mp3 already exists";
    QTest::newRow("numbers that begin a title") << false << true << asked + "but Song.mp3 already exists";
}

void TestJobDialogs::conflictDialogTakenName()
{
    QFETCH(bool, separators);
    QFETCH(bool, keepTitleNumbers);
    QFETCH(QString, question);

    JobState state;
    state.rule.separators = separators;
    state.rule.keepTitleNumbers = keepTitleNumbers;
    state.errorkey = kNameTaken;
    state.globdir = "/m/1-01 Song.mp3";
    state.gdirc = "/m/";
    state.gext = ".mp3";
    // The rule leaves the name it tried in changedname.
    state.changedname = "/m/Song.mp3";
    QString shown;
    ModalScript script;
    script.Then(Sequence({Look([&](QWidget& modal) {
                              shown = qobject_cast<QLabel*>(Control(modal, 101))->text();
                          }),
                          Key(Qt::Key_Escape)}));
    DialogConflictQuestion(*m_owner).Ask(state);
    QCOMPARE(shown, question);
}

// The question at any path length: the file's name and the question are on screen whole, inside
// the dialog and clear of the controls below; a long folder is shortened in the middle, a name too
// long for the lines wraps and the dialog grows. The whole text is the tool tip and what a screen
// reader reads.
void TestJobDialogs::questionAtAnyPathLength_data()
{
    QTest::addColumn<int>("errorkey");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened");

    QString deep = "/home/listener/Music";
    while (deep.size() < 300)
        deep += "/A Band With A Rather Long Name";
    deep += "/";
    const QString longName = QString("01 ") + QString("Very Long Title ").repeated(12) + ".mp3";
    QTest::newRow("short, no name left") << 1 << "/m/" << "123.mp3" << false;
    QTest::newRow("short, name taken") << 2 << "/m/" << "02 Song.mp3" << false;
    QTest::newRow("300 characters, no name left") << 1 << deep << "123.mp3" << true;
    QTest::newRow("300 characters, name taken") << 2 << deep << "02 Tom & Jerry.mp3" << true;
    QTest::newRow("300 characters and a long name") << 2 << deep << longName << true;
    QTest::newRow("one long folder name") << 2 << "/" + QString("x").repeated(300) + "/"
                                          << "02 Song.mp3" << true;
}

void TestJobDialogs::questionAtAnyPathLength()
{
    QFETCH(int, errorkey);
    QFETCH(QString, dir);
    QFETCH(QString, name);
    QFETCH(bool, shortened);

    JobState state;
    state.errorkey = errorkey;
    state.globdir = (dir + name).toStdString();
    state.gdirc = dir.toStdString();
    state.gext = ".mp3";
    const ConflictTexts whole = ConflictTextsFor(errorkey, state.globdir);
    QString text, toolTip, accessible;
    bool allSeen = false, inside = false, clear = false;
    ModalScript script;
    script.Then(Sequence({Look([&](QWidget& modal) {
                              auto* label = qobject_cast<QLabel*>(Control(modal, 101));
                              auto* prompt = qobject_cast<QLabel*>(Control(modal, 105));
                              text = label->text();
                              toolTip = label->toolTip();
                              accessible = label->accessibleName();
                              allSeen = label->heightForWidth(label->width()) <= label->height() &&
                                        prompt->heightForWidth(prompt->width()) <= prompt->height();
                              const QRect room = modal.rect();
                              inside = true;
                              for (int id : {101, 102, 103, 104, 105, 1, 106})
                                  inside = inside && room.contains(Control(modal, id)->geometry());
                              clear = label->geometry().bottom() < Control(modal, 102)->y() &&
                                      prompt->geometry().bottom() < Control(modal, 1)->y();
                          }),
                          Key(Qt::Key_Escape)}));
    DialogConflictQuestion(*m_owner).Ask(state);

    QVERIFY2(allSeen, qPrintable(text));
    QVERIFY(inside);
    QVERIFY(clear);
    const QString shownName = QString(name).replace("&&", "&");
    QVERIFY2(text.contains(errorkey == 1 ? name : "'\nbut "), qPrintable(text));
    QVERIFY2(text.contains(shownName), qPrintable(text));
    QVERIFY(text.endsWith(errorkey == 1 ? "What do you wish to do ?" : " already exists"));
    QCOMPARE(text.contains(QChar(0x2026)), shortened);
    QCOMPARE(accessible, StaticDisplayText(whole.question));
    QCOMPARE(toolTip, shortened ? accessible : QString());
}

// The answer the question leaves in the job state for each way the dialog is left.
void TestJobDialogs::conflictAnswers_data()
{
    QTest::addColumn<QString>("file");    // the file in question, in the tree
    QTest::addColumn<QString>("typed");   // typed after "Provide Name"; "-": not chosen
    QTest::addColumn<QString>("retyped");  // typed after the first name was refused
    QTest::addColumn<int>("key");         // key that ends the dialog, 0: "DoThat!" clicked
    QTest::addColumn<bool>("changeName");
    QTest::addColumn<QString>("newname");
    QTest::addColumn<QString>("caption");  // message about a refused name, "" : none
    QTest::addColumn<QString>("message");

    const QString dup = "Name Duplication";
    const QString entry = "Entry Error";
    QTest::newRow("skip") << "123.mp3" << "-" << "" << 0 << false << "before" << "" << "";
    QTest::newRow("skip with Enter")
        << "123.mp3" << "-" << "" << int(Qt::Key_Return) << false << "before" << "" << "";
    QTest::newRow("escape") << "123.mp3" << "-" << "" << int(Qt::Key_Escape) << false << "before"
                            << "" << "";
    QTest::newRow("escape while naming")
        << "123.mp3" << "Fresh" << "" << int(Qt::Key_Escape) << false << "before" << "" << "";
    QTest::newRow("provided name") << "123.mp3" << "Fresh" << "" << 0 << true << "Fresh" << ""
                                   << "";
    QTest::newRow("taken name refused, then another")
        << "123.mp3" << "Song" << " 2" << 0 << true << "Song 2" << dup
        << "Song already exists in this diretory";
    QTest::newRow("empty name refused")
        << "123.mp3" << "" << "x" << 0 << true << "x" << entry
        << "The new name is empty or only spaces.";
    QTest::newRow("name of spaces refused")
        << "123.mp3" << "  " << "x" << 0 << true << "  x" << entry
        << "The new name is empty or only spaces.";
    QTest::newRow("name that begins with a dot refused")
        << "123.mp3" << ".Song" << "" << int(Qt::Key_Escape) << false << ".Song" << entry
        << "A name that begins with '.' would hide the file.";
    QTest::newRow("name with a slash refused")
        << "123.mp3" << "../Song" << "" << int(Qt::Key_Escape) << false << "../Song" << entry
        << "A name may not contain '/': the file would leave its directory.";
    QTest::newRow("dot-dot with an extension would hide the file")
        << "123.mp3" << ".." << "" << int(Qt::Key_Escape) << false << ".." << entry
        << "A name that begins with '.' would hide the file.";
    QTest::newRow("dot-dot without an extension refused")
        << "123" << ".." << "" << int(Qt::Key_Escape) << false << ".." << entry
        << "'.' and '..' stand for directories.";
    QTest::newRow("empty name without an extension refused")
        << "123" << "" << "x" << 0 << true << "x" << entry
        << "The new name is empty or only spaces.";
}

void TestJobDialogs::conflictAnswers()
{
    QFETCH(QString, file);
    QFETCH(QString, typed);
    QFETCH(QString, retyped);
    QFETCH(int, key);
    QFETCH(bool, changeName);
    QFETCH(QString, newname);
    QFETCH(QString, caption);
    QFETCH(QString, message);
    const QString entry = "Entry Error";

    m_tree->createAll({"Song.mp3", file.toStdString()});
    JobState state;
    state.errorkey = kNoNameLeft;
    state.globdir = *m_tree / file.toStdString();
    state.gdirc = m_tree->path() + "/";
    const qsizetype dot = file.lastIndexOf('.');
    state.gext = dot < 0 ? std::string() : file.mid(dot).toStdString();
    state.newname = "before";
    state.ChangeName = true;  // as the rule leaves it before asking

    std::vector<ModalAction> actions;
    if (typed != "-")
        actions.push_back(Sequence({Click(102), Type(104, typed.toStdString())}));
    const bool refused = !caption.isEmpty();
    if (refused) {
        actions.push_back(Click(1));
        actions.push_back(Type(104, retyped.toStdString()));
    }
    actions.push_back(key ? Key(key) : Click(1));

    MessageBoxRecorder boxes;
    ModalScript script;
    script.Then(Sequence(actions));
    DialogConflictQuestion(*m_owner).Ask(state);

    QCOMPARE(script.Unexpected(), 0);
    QCOMPARE(state.ChangeName, changeName);
    QCOMPARE(QString::fromStdString(state.newname), newname);
    if (!refused) {
        QVERIFY(boxes.Boxes().empty());
        return;
    }
    QCOMPARE(boxes.Boxes().size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(boxes.Boxes()[0].caption), caption);
    QCOMPARE(QString::fromStdString(boxes.Boxes()[0].text), message);
    QCOMPARE(boxes.Boxes()[0].exclamation(), caption == entry);
}


// "Provide Name" chosen with the keyboard puts the focus in the name box; after each refusal the
// focus is back there with the text selected, so that typing replaces it; Tab from the name box
// goes to "DoThat!", never to "Exit"; a name typed and Return renames the file.
void TestJobDialogs::conflictNameByKeyboard()
{
    m_tree->createAll({"Taken.mp3", "123.mp3"});
    JobState state;
    state.errorkey = kNoNameLeft;
    state.globdir = *m_tree / "123.mp3";
    state.gdirc = m_tree->path() + "/";
    state.gext = ".mp3";

    std::vector<QString> boxes;
    std::vector<std::string> focus;  // the focused control and its selected text, at each step
    const auto where = [&focus](QWidget& modal) {
        QWidget* widget = modal.focusWidget();
        const auto* entry = qobject_cast<QLineEdit*>(widget);
        focus.push_back(std::to_string(widget ? ControlIdOf(*widget) : -1) +
                        (entry ? ":" + entry->selectedText().toStdString() : std::string()));
    };
    SetModalStartHook([&](QWidget& modal) {
        if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
            boxes.push_back(box->windowTitle());
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        QApplication::setActiveWindow(&modal);
        QWidget* provide = Control(modal, 102);
        provide->setFocus();
        QTest::keyClick(provide, Qt::Key_Space);
        where(modal);
        QTest::keyClicks(modal.focusWidget(), "   ");
        QTest::keyClick(modal.focusWidget(), Qt::Key_Return);  // only spaces: refused
        where(modal);
        QTest::keyClicks(modal.focusWidget(), "Taken");
        QTest::keyClick(modal.focusWidget(), Qt::Key_Return);  // taken: refused
        where(modal);
        QTest::keyClick(modal.focusWidget(), Qt::Key_Tab);
        where(modal);
        QTest::keyClick(modal.focusWidget(), Qt::Key_Backtab);
        QTest::keyClicks(modal.focusWidget(), "My Intro");
        QTest::keyClick(modal.focusWidget(), Qt::Key_Return);
    });
    DialogConflictQuestion(*m_owner).Ask(state);
    SetModalStartHook({});

    QCOMPARE(boxes, (std::vector<QString>{"Entry Error", "Name Duplication"}));
    QCOMPARE(focus, (std::vector<std::string>{"104:", "104:   ", "104:Taken", "1"}));
    QVERIFY(state.ChangeName);
    QCOMPARE(state.newname, std::string("My Intro"));
}

// The two choices are one radio group: Tab stops on the chosen one only, the arrow keys choose
// (round the group's ends), and "Provide Name" chosen shows the name box with the focus in it;
// Shift+Tab from the name box goes back to the choices, and Escape then skips the file. The
// focus never comes to "Exit" on the way. Screen readers are told the choices are radio buttons.
void TestJobDialogs::conflictChoicesByKeyboard_data()
{
    QTest::addColumn<int>("arrow");
    QTest::newRow("up from Skip Renaming") << int(Qt::Key_Up);
    QTest::newRow("down, round to Provide Name") << int(Qt::Key_Down);
}

void TestJobDialogs::conflictChoicesByKeyboard()
{
    QFETCH(int, arrow);
    m_tree->createAll({"123.mp3"});
    JobState state;
    state.errorkey = kNoNameLeft;
    state.globdir = *m_tree / "123.mp3";
    state.gdirc = m_tree->path() + "/";
    state.gext = ".mp3";

    QList<int> tabRound;         // the stops of Tab, once round from the focus at opening
    QStringList steps;           // after each key: the focus, the checked choice, the name box shown
    QList<int> roles;            // the accessible roles of the two choices
    std::string typed;
    SetModalStartHook([&](QWidget& modal) {
        QApplication::setActiveWindow(&modal);
        const auto focused = [&modal] {
            QWidget* widget = modal.focusWidget();
            return widget ? ControlIdOf(*widget) : -1;
        };
        const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(modal.focusWidget(), Qt::Key(key), modifiers);
            const bool provide = qobject_cast<QAbstractButton*>(Control(modal, 102))->isChecked();
            steps << QString("%1 %2 %3").arg(focused()).arg(provide ? "provide" : "skip")
                                         .arg(Control(modal, 104)->isVisible() ? "box" : "-");
        };
        for (int id : {102, 103})
            roles << QAccessible::queryAccessibleInterface(Control(modal, id))->role();
        const int opening = focused();
        do {
            QTest::keyClick(modal.focusWidget(), Qt::Key_Tab);
            tabRound << focused();
        } while (focused() != opening && tabRound.size() < 10);
        press(Qt::Key_Tab);
        press(arrow);
        QTest::keyClicks(modal.focusWidget(), "My Intro");
        typed = EditText(modal, 104);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        press(Qt::Key_Down);  // "Skip Renaming" is gone: the arrows stay on "Provide Name"
        press(Qt::Key_Tab);
        QTest::keyClick(modal.focusWidget(), Qt::Key_Escape);
    });
    DialogConflictQuestion(*m_owner).Ask(state);
    SetModalStartHook({});

    QCOMPARE(roles, (QList<int>{QAccessible::RadioButton, QAccessible::RadioButton}));
    // "DoThat!", "Skip Renaming" (the checked choice, and the group's one stop), "Exit", "Skip all
    // remaining questions".
    QCOMPARE(tabRound, (QList<int>{103, 106, 107, 1}));
    QCOMPARE(steps, (QStringList{"103 skip -", "104 provide box", "102 provide box",
                                 "102 provide box", "104 provide box"}));
    QCOMPARE(typed, std::string("My Intro"));
    QVERIFY(!state.ChangeName);
    QVERIFY(!QuitRequestPending());
}

QTEST_MAIN(TestJobDialogs)
#include "test_tdlg_gui.moc"
