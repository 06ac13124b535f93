// The rename options dialog: it opens with the options saved as RuleCode, OK stores the four check
// boxes as four characters (keeping the other lines of the settings file), Cancel changes nothing,
// and a settings file that can't be written is said so.

#include <QAbstractButton>
#include <QFile>
#include <QtTest>

#include "app/mainwindowtest.h"
#include "app/tdlg5.h"
#include "app/twndw.h"
#include "support/windowsupport.h"
#include "settings/profile.h"

#include <fstream>

using namespace pelrin;

namespace {

// Reads the boxes in kRuleOptionIds order and builds one character per box, '1' if it is found and
// checked and '0' if it is unchecked or missing. With only the fourth box checked this gives
// "0001", the same shape as a RuleCode value.
QString Ticked(QWidget& modal)
{
    QString state;
    for (int id : kRuleOptionIds) {
        auto* box = qobject_cast<QAbstractButton*>(test::Control(modal, id));
        state += (box && box->isChecked()) ? '1' : '0';
    }
    return state;
}

std::string StoredRuleCode()
{
    std::string value;
    GetPrivateProfileString(kSettingsSection, kRuleCodeKey, "<none>", value, 64, kSettingsFileName);
    return value;
}

}  // namespace

class TestRenameOptions : public QObject {
    Q_OBJECT

private:
    test::WindowTestSettings m_settings;
    std::unique_ptr<TWndw> m_window;

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.Prepare());
        m_window = test::ShowMainWindow();
    }

    void cleanupTestCase() { m_window.reset(); }

    // Each row starts with no settings file, so an empty "saved" means no file at all and no row
    // sees what an earlier row stored.
    void init() { QFile::remove(m_settings.SettingsFile()); }

    // saved: RuleCode before ("" none); clicked: the boxes clicked; button: how the dialog ends.
    void storesTheTickedOptions_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QList<int>>("clicked");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        // Playlists (the fourth box) are on unless the user turned them off.
        QTest::newRow("nothing saved, OK") << "" << QList<int>{} << IDOK << "0001" << "0001";
        // Ids 101 to 104 match the four characters in order, and a click toggles its box. So
        // clicking 101 gives "1001", and clicking 104 turns the default playlists off, giving
        // "0000".
        QTest::newRow("separators ticked") << "" << QList<int>{101} << IDOK << "0001" << "1001";
        QTest::newRow("all ticked") << "" << QList<int>{101, 102, 103} << IDOK << "0001" << "1111";
        QTest::newRow("other music ticked") << "" << QList<int>{103} << IDOK << "0001" << "0011";
        QTest::newRow("playlists unticked") << "" << QList<int>{104} << IDOK << "0001" << "0000";
        QTest::newRow("saved all, one unticked") << "1111" << QList<int>{101} << IDOK << "1111" << "0111";
        // A short saved value fills the missing characters from the defaults: "11" becomes "1101"
        // and "101" becomes "1011".
        QTest::newRow("two characters saved before") << "11" << QList<int>{} << IDOK << "1101" << "1101";
        QTest::newRow("three characters saved before") << "101" << QList<int>{} << IDOK << "1011" << "1011";
        // A value with a non-digit is read as the defaults "0001" as a whole, not in part, so
        // clicking 102 stores "0101".
        QTest::newRow("malformed value shows all off") << "1x" << QList<int>{102} << IDOK << "0001"
                                                        << "0101";
        QTest::newRow("cancel keeps the saved value") << "1010" << QList<int>{101, 102} << IDCANCEL
                                                      << "1010" << "1010";
        QTest::newRow("cancel stores nothing") << "" << QList<int>{101} << IDCANCEL << "0001"
                                               << "<none>";
    }

    void storesTheTickedOptions()
    {
        QFETCH(QString, saved);
        QFETCH(QList<int>, clicked);
        QFETCH(int, button);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        // The [Other] section is written before [PelRin] so the check below can show that OK
        // rewrites RuleCode without dropping the other lines.
        if (!saved.isEmpty())
            std::ofstream(m_settings.SettingsFile().toStdString())
                << "[Other]\nKeep=me\n[PelRin]\nRuleCode=" << saved.toStdString() << "\n";
        QString seen;
        // The first action notes the boxes as the dialog opens, before any click changes them.
        // Then come the clicks and the ending button.
        std::vector<test::ModalAction> actions{[&](QWidget& modal) { seen = Ticked(modal); }};
        for (int id : clicked)
            actions.push_back(test::Click(id));
        actions.push_back(test::Click(button));
        test::ModalScript script;
        script.Then(test::Sequence(actions));
        m_window->Dispatch(CM_RULEOPS);
        QCOMPARE(script.Unexpected(), 0);
        QCOMPARE(seen, shown);
        QCOMPARE(QString::fromStdString(StoredRuleCode()), stored);
        if (!saved.isEmpty()) {
            std::string other;
            GetPrivateProfileString("Other", "Keep", "", other, 64, kSettingsFileName);
            QCOMPARE(other, std::string("me"));
        }
        // The job reads what was stored.
        JobState state;
        ReadRuleOptions(state);
        // The job's rule fields are read in the same order as the characters. When nothing is
        // stored, it falls back to "0001".
        QCOMPARE(QString("%1%2%3%4")
                     .arg(int(state.rule.separators))
                     .arg(int(state.rule.keepTitleNumbers))
                     .arg(int(state.rule.otherMusic.all()))
                     .arg(int(state.rule.playlists)),
                 stored == "<none>" ? QString("0001") : stored);
    }

    void settingsThatCannotBeWrittenAreSaidSo()
    {
        // A read-only settings file is kept as it is.
        std::ofstream(m_settings.SettingsFile().toStdString()) << "[PelRin]\nRuleCode=0000\n";
        QFile::setPermissions(m_settings.SettingsFile(), QFile::ReadOwner);
        test::MessageBoxRecorder boxes;
        test::ModalScript script;
        script.Then(test::Sequence({test::Click(101), test::Click(IDOK), test::Click(IDCANCEL)}));
        m_window->Dispatch(CM_RULEOPS);
        // Write permission is given back before any check can end the test early, so a failure
        // does not leave the file read-only.
        QFile::setPermissions(m_settings.SettingsFile(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        QVERIFY(boxes.Boxes().front().text.find("could not be stored") != std::string::npos);
        // The file still holds "0000" even though box 101 was ticked and OK was pressed.
        QCOMPARE(StoredRuleCode(), std::string("0000"));
    }
};

QTEST_MAIN(TestRenameOptions)
#include "test_renameoptions.moc"
