// The quit request, seen from outside: a child program posts it in several places and reports
// what happened; the main loop must end and the program exit with the code given.

#include <QProcess>
#include <QTest>

class TestWindowQuit : public QObject {
    Q_OBJECT

private slots:
    void quitRequest_data();
    void quitRequest();
};

void TestWindowQuit::quitRequest_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("exitCode");
    // B ends at once without an answer; C and the message box, started while the request is
    // pending, end at once without being shown; the pump returns without handling anything; even
    // a bare Qt event loop returns -1 at once; A's loop has been torn down too; the main loop ends
    // as soon as A's command returns, before the late timer.
    QTest::newRow("nested modal loops")
        << "nested"
        << QStringList{"B shown", "B=0", "C=0", "box=0", "pump handled events=0", "raw Qt loop=-1",
                       "A=0", "quit pending=1", "run=0"}
        << 0;
    QTest::newRow("the code passes through") << "exit-code" << QStringList{"run=7"} << 7;
    QTest::newRow("closing the main window") << "close" << QStringList{"run=0"} << 0;
    QTest::newRow("posted before the main loop") << "before-loop" << QStringList{"run=4"} << 4;
    QTest::newRow("the pump makes no pass after the request")
        << "pump-quit" << QStringList{"A=1", "B=0", "C=1", "run=0"} << 0;
}

void TestWindowQuit::quitRequest()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, lines);
    QFETCH(int, exitCode);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(PELRIN_QUIT_CHILD, {scenario});
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(output.split('\n', Qt::SkipEmptyParts), lines);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exitCode);
}

QTEST_MAIN(TestWindowQuit)
#include "test_window_quit.moc"
