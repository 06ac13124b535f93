// The picture options dialog: it opens with the options that are on, OK records and stores the
// choice as PicCode (or asks for one with "Missing data"), and Cancel, Escape, the close box and
// the Help button change nothing.

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include "app/mainwindowtest.h"
#include "app/pictureoption.h"
#include "app/tdlg4.h"
#include "app/twndw.h"
#include "support/windowsupport.h"
#include "settings/profile.h"

using namespace pelrin;

namespace {

// Which of the four radio buttons are selected, as "0"/"1" characters.
QString Selected(QWidget& modal)
{
    // One character per id in kPictureOptionIds order; a missing control counts as '0'. "0100"
    // means only the second button is checked.
    QString state;
    for (int id : kPictureOptionIds) {
        auto* button = qobject_cast<QAbstractButton*>(test::Control(modal, id));
        state += (button && button->isChecked()) ? '1' : '0';
    }
    return state;
}

// An action that notes the selection the dialog shows, then runs next in the same dialog.
test::ModalAction NoteSelection(QString& into)
{
    // Captures the string by reference, so it must outlive the dialog run.
    return [&into](QWidget& modal) { into = Selected(modal); };
}

std::string StoredPicCode()
{
    std::string value;
    GetPrivateProfileString(kSettingsSection, kPicCodeKey, "<none>", value, 64, kSettingsFileName);
    return value;
}

}  // namespace

class TestPictureOptions : public QObject {
    Q_OBJECT

private:
    test::WindowTestSettings m_settings;
    // Shown once in initTestCase and used as the owner of every dialog, then released in
    // cleanupTestCase.
    std::unique_ptr<TWndw> m_window;

    QString SettingsFile() const { return m_settings.SettingsFile(); }

    // Runs the options dialog over the main window as the Options menu does.
    int RunDialog()
    {
        TDlg4 dialog(m_window.get(), TResId(20));
        return dialog.Execute();
    }

    // Mirrors reading at setup. picword keeps the whole word, and each flag is true only for a '1'
    // at its position. "0100zz11" gives flags 0, 1, 0, 0.
    void SetOption(const std::string& word)
    {
        picword = word;
        for (std::size_t i = 0; i < piccode.size(); ++i)
            piccode[i] = i < word.size() && word[i] == '1';
    }

    QString Flags() const
    {
        QString flags;
        for (bool on : piccode)
            flags += on ? '1' : '0';
        return flags;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.Prepare());
        m_window = test::ShowMainWindow();
    }

    void cleanupTestCase() { m_window.reset(); }

    void init()
    {
        QFile::remove(SettingsFile());
        SetOption("");
    }

    void controlsOfTheDialog()
    {
        QStringList texts;
        QString title;
        bool defaultButton = false;
        test::ModalScript script;
        script.Then([&](QWidget& modal) {
            title = modal.windowTitle();
            // Ids 1, 2 and 9 are OK, Cancel and Help, and 101 to 104 are the radio buttons. A
            // missing control is noted by its id, so the comparison shows which one is absent.
            for (int id : {1, 2, 9, 101, 102, 103, 104}) {
                auto* button = qobject_cast<QAbstractButton*>(test::Control(modal, id));
                texts << (button ? button->text() : QString("<missing %1>").arg(id));
                if (auto* push = qobject_cast<QPushButton*>(button))
                    defaultButton = defaultButton || push->isDefault();
            }
            test::ClickControl(modal, IDCANCEL);
        });
        QCOMPARE(RunDialog(), IDCANCEL);
        QCOMPARE(title, QString("Picture options"));
        QCOMPARE(texts, (QStringList{"OK", "Cancel", "Help", "Show Pretty Cats", "Shoe Pretty Girls",
                                     "Show Both Kinds", "Don't Show Pictures"}));
        QVERIFY(!defaultButton);
    }

    void okWithoutAnOptionAsksForOne()
    {
        test::MessageBoxRecorder boxes;
        QString shown;
        test::ModalScript script;
        // OK with no option selected raises the box. The script then leaves with Cancel.
        script.Then(test::Sequence({NoteSelection(shown), test::Click(IDOK), test::Click(IDCANCEL)}));
        TDlg4 dialog(m_window.get(), TResId(20));
        QCOMPARE(dialog.Execute(), IDCANCEL);
        QCOMPARE(shown, QString("0000"));
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        const MessageBoxRecord& box = boxes.Boxes().front();
        QCOMPARE(box.text, std::string("You have not selected a Picture Option"));
        QCOMPARE(box.caption, std::string("Missing data"));
        QCOMPARE(box.flags, MB_OK);
        // The box belongs to the dialog, not to the main window.
        QCOMPARE(box.owner, static_cast<TWindow*>(&dialog));
        // OK records an all-zero choice in memory, but writes no settings file.
        QVERIFY(!QFile::exists(SettingsFile()));
        QCOMPARE(QString::fromStdString(picword), QString("0000"));
        QCOMPARE(Flags(), QString("0000"));
    }

    void okStoresTheSelection_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("click");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("girls, from nothing") << "" << 102 << "0000" << "0100";
        QTest::newRow("both kinds") << "" << 103 << "0000" << "0010";
        QTest::newRow("cats after no pictures") << "0001" << 101 << "0001" << "1000";
        QTest::newRow("no pictures after girls") << "0100" << 104 << "0100" << "0001";
        // "two stored" checks that a value with two '1's is shown as stored and kept by OK. One
        // click leaves only the clicked option. A long value shows and stores its first four
        // characters.
        QTest::newRow("two stored, no click") << "1100" << 0 << "1100" << "1100";
        QTest::newRow("two stored, one click") << "1100" << 103 << "1100" << "0010";
        QTest::newRow("long hand-edited value") << "0100zz11" << 0 << "0100" << "0100";
    }

    void okStoresTheSelection()
    {
        QFETCH(QString, before);
        QFETCH(int, click);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        SetOption(before.toStdString());
        test::MessageBoxRecorder boxes;
        QString noted;
        std::vector<test::ModalAction> steps = {NoteSelection(noted)};
        // A click of 0 means OK is pressed with the selection as it was shown.
        if (click != 0)
            steps.push_back(test::Click(click));
        steps.push_back(test::Click(IDOK));
        test::ModalScript script;
        script.Then(test::Sequence(steps));
        QCOMPARE(RunDialog(), IDOK);
        QCOMPARE(noted, shown);
        QVERIFY(boxes.Boxes().empty());
        QCOMPARE(QString::fromStdString(StoredPicCode()), stored);
        QCOMPARE(QString::fromStdString(picword), stored);
        QCOMPARE(Flags(), stored);

        // The next opening shows what was stored.
        QString reopened;
        test::ModalScript again;
        again.Then(test::Sequence({NoteSelection(reopened), test::Click(IDCANCEL)}));
        RunDialog();
        QCOMPARE(reopened, stored);
    }

    void leavingWithoutOkChangesNothing_data()
    {
        QTest::addColumn<int>("way");  // 0 Cancel, 1 Escape, 2 close box
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }

    void leavingWithoutOkChangesNothing()
    {
        QFETCH(int, way);
        SetOption("0001");
        const test::ModalAction leave = way == 0 ? test::Click(IDCANCEL)
                                      : way == 1 ? test::Key(Qt::Key_Escape)
                                                 : test::Close();
        test::MessageBoxRecorder boxes;
        test::ModalScript script;
        // Option 101 is clicked first so that a change is pending. Leaving must then discard it.
        script.Then(test::Sequence({test::Click(101), leave}));
        QCOMPARE(RunDialog(), IDCANCEL);
        // Unexpected staying at 0 shows that no extra window, such as a message box, appeared.
        QCOMPARE(script.Unexpected(), 0);
        QVERIFY(boxes.Boxes().empty());
        QCOMPARE(QString::fromStdString(picword), QString("0001"));
        QCOMPARE(Flags(), QString("0001"));
        QVERIFY(!QFile::exists(SettingsFile()));

        QString reopened;
        test::ModalScript again;
        again.Then(test::Sequence({NoteSelection(reopened), test::Click(IDCANCEL)}));
        RunDialog();
        QCOMPARE(reopened, QString("0001"));
    }

    void helpButtonDoesNothing()
    {
        SetOption("0100");
        test::MessageBoxRecorder boxes;
        QString after;
        test::ModalScript script;
        // Help is clicked first. It must open nothing and leave the selection as it was.
        script.Then(test::Sequence({test::Click(9), NoteSelection(after), test::Click(IDCANCEL)}));
        QCOMPARE(RunDialog(), IDCANCEL);
        QCOMPARE(script.Started(), 1);  // no box of its own
        QVERIFY(boxes.Boxes().empty());
        QCOMPARE(after, QString("0100"));
        QVERIFY(!QFile::exists(SettingsFile()));
    }

    void otherSettingsSurviveTheWrite()
    {
        {
            QFile settings(SettingsFile());
            QVERIFY(settings.open(QIODevice::WriteOnly));
            // Writing must keep the other section and keys in their order, and replace only the
            // PicCode value.
            settings.write("[Other]\nkey=value\n[PelRin]\nTypeCode=0101\nPicCode=0001\n");
        }
        SetOption("0001");
        test::ModalScript script;
        script.Then(test::Sequence({test::Click(102), test::Click(IDOK)}));
        QCOMPARE(RunDialog(), IDOK);
        QFile settings(SettingsFile());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(), QByteArray("[Other]\nkey=value\n[PelRin]\nTypeCode=0101\nPicCode=0100\n"));
    }
};

QTEST_MAIN(TestPictureOptions)
#include "test_pictureoptions.moc"
