// The windows fit a small screen at scale 2. CTest runs this program twice, on Qt's offscreen
// platform with a 1600x1000 and with a 1280x720 screen at QT_SCALE_FACTOR=2 (free areas of 800x500
// and 640x360): the main window, every dialog and box, the preview, the plan's count window and
// the end note lie inside the screen with their title bars, every button and every text can be
// brought into view (a text longer than the screen scrolls), the end note stands centred over the
// main window, and the preview's "What happens" column shows its longest text whole.

#include "app/jobnote.h"
#include "app/mainwindowtest.h"
#include "app/preview/planmodel.h"
#include "app/preview/planprogress.h"
#include "app/preview/planrows.h"
#include "app/preview/previewdialog.h"
#include "app/tdlg2.h"
#include "app/twndw.h"
#include "engine/job/jobstate.h"
#include "help/tdlg3.h"
#include "platform/window/controls.h"
#include "platform/window/messagebox.h"
#include "platform/window/modal.h"
#include "support/windowsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace pelrin;
using namespace pelrin::test;

namespace {

// Where a widget of a shown window lies on the screen.
QRect OnScreen(const QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

QString Describe(const QRect& rect)
{
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The scroll area that widget lies in, or nullptr.
QScrollArea* AreaOf(QWidget& widget)
{
    for (QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    }
    return nullptr;
}

// Whether every part of a widget in a scroll area can be scrolled into view: it lies on the
// area's page, and the scroll bars reach the whole page.
bool Scrollable(QWidget& widget, QScrollArea& area)
{
    const QWidget& page = *area.widget();
    const QRect onPage(widget.mapTo(&page, QPoint(0, 0)), widget.size());
    const QSize view = area.viewport()->size();
    return page.rect().contains(onPage) &&
           area.horizontalScrollBar()->maximum() + view.width() >= page.width() &&
           area.verticalScrollBar()->maximum() + view.height() >= page.height();
}

// Where widget can be seen on the screen: its own place, or, in a scroll area that can show every
// part of it, the area's viewport (an empty rectangle when it cannot).
QRect InView(QWidget& widget)
{
    QScrollArea* area = AreaOf(widget);
    if (!area)
        return OnScreen(widget);
    return Scrollable(widget, *area) ? OnScreen(*area->viewport()) : QRect();
}

// Empty when the window's frame lies inside the screen's free area and each of its buttons and
// texts can be brought into view inside the window and the screen; else what does not.
QString Outside(QWidget& window)
{
    const QRect free = window.screen()->availableGeometry();
    QString wrong;
    if (!free.contains(window.frameGeometry()))
        wrong += "window " + Describe(window.frameGeometry()) + " on " + Describe(free) + "; ";
    const QRect inside = OnScreen(window) & free;
    QList<QWidget*> parts;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        parts << button;
    for (QLabel* label : window.findChildren<QLabel*>())
        parts << label;
    for (QWidget* part : parts) {
        if (!part->isVisible() || part->window() != &window)
            continue;
        const QRect shown = InView(*part);
        if (shown.isEmpty() || !inside.contains(shown)) {
            const auto* button = qobject_cast<QAbstractButton*>(part);
            const auto* label = qobject_cast<QLabel*>(part);
            wrong += (button ? button->text() : label->text().left(30)) + " at " + Describe(shown) + "; ";
        }
    }
    return wrong;
}

// The outcome of Outside for the first modal window that the command opens (closed with Escape
// once looked at); a second one opened from it, when inner is set, is looked at instead.
QString OutsideOfWhatOpens(TWndw& window, int command, int inner = 0)
{
    QString outside = "nothing opened";
    ModalScript script;
    const ModalAction look = [&outside](QWidget& modal) {
        outside = Outside(modal);
        PressKey(modal, Qt::Key_Escape);
    };
    if (inner != 0)
        script.Then(Sequence({Click(inner), Key(Qt::Key_Escape)}));
    script.Then(look);
    window.Dispatch(command);
    if (script.Unexpected() != 0)
        return "more windows opened than looked at";
    return outside;
}

} // namespace

class TestFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.Prepare());
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        if (screen != QSize(800, 500) && screen != QSize(640, 360))
            QSKIP("not run on a 1600x1000 or 1280x720 screen at scale 2, as CTest sets them up");
        m_window = ShowMainWindow();
    }
    void cleanupTestCase() { m_window.reset(); }

    void mainWindowFits()
    {
        const QString outside = Outside(*m_window->GetWidget());
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

    // Each dialog and box, opened as the user opens it.
    void dialogFits_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("inner");  // a button of the first window that opens the one looked at
        QTest::newRow("About") << CM_ABOUT << 0;
        QTest::newRow("General Help") << CM_GENHELP << 0;
        QTest::newRow("Directory Selection") << CM_DIRHELP << 0;
        QTest::newRow("Some notes") << CM_SOMENOTES << 0;
        QTest::newRow("Picture options") << CM_PICOPS << 0;
        QTest::newRow("Rename options") << CM_RULEOPS << 0;
        QTest::newRow("directory dialog") << CM_START << 0;
        QTest::newRow("File Type help, from the directory dialog") << CM_START << 9;
        QTest::newRow("folder chooser, from the directory dialog") << CM_START << 104;
        QTest::newRow("Undo Last Job's box") << CM_UNDOLASTJOB << 0;
    }
    void dialogFits()
    {
        QFETCH(int, command);
        QFETCH(int, inner);
        const QString outside = OutsideOfWhatOpens(*m_window, command, inner);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

    // General Help is taller than these screens: its texts scroll, and Tab brings Close into view.
    void generalHelpScrolls()
    {
        int range = 0;
        bool closeInView = false;
        ModalScript script;
        script.Then([&](QWidget& modal) {
            auto* area = modal.findChild<QScrollArea*>();
            if (area) {
                range = area->verticalScrollBar()->maximum();
                // Tab from the last control round to Close.
                QApplication::setActiveWindow(&modal);
                area->setFocus(Qt::TabFocusReason);
                PressKey(modal, Qt::Key_Tab);
                QWidget* close = Control(modal, IDCANCEL);
                closeInView = modal.focusWidget() == close &&
                              OnScreen(*area->viewport()).contains(OnScreen(*close));
            }
            PressKey(modal, Qt::Key_Escape);
        });
        TDlg3 box(m_window.get(), TResId(kGeneralHelpTemplate));
        box.Execute();
        QVERIFY(range > 0);
        QVERIFY(closeInView);
    }

    void messageBoxFits()
    {
        QString outside = "not shown";
        SetModalStartHook([&](QWidget& modal) {
            outside = Outside(modal);
            PressKey(modal, Qt::Key_Escape);
        });
        MessageBox(m_window.get(),
                   "The results file /home/listener/Music/A Band With A Long Name/An Album/results.txt "
                   "could not be written completely: No space left on device\nThe list of what was "
                   "done is incomplete.",
                   "ERROR", MB_OK | MB_ICONEXCLAMATION);
        SetModalStartHook({});
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

    void previewFitsAndShowsItsReasons()
    {
        PlanRows rows;
        const std::string dir = "/home/listener/Music/A Band With A Long Name/An Album";
        rows.Examined(dir, "01 Song.mp3", "Song.mp3", Outcome::kRenamed, {});
        rows.Examined(dir, "02 .mp3", ".mp3", Outcome::kNotRenamed,
                      "the new name would hide the file");
        PreviewDialog preview(m_window->GetWidget(), rows);
        QString outside = "not shown";
        int whatWidth = 0;
        int longest = 0;
        SetModalStartHook([&](QWidget& modal) {
            outside = Outside(modal);
            QTableView& table = preview.Table();
            whatWidth = table.horizontalHeader()->sectionSize(PlanModel::kWhat);
            for (int row = 0; row < table.model()->rowCount(); ++row) {
                const QString text = table.model()->index(row, PlanModel::kWhat).data().toString();
                longest = std::max(longest, table.fontMetrics().horizontalAdvance(text));
            }
            modal.close();
        });
        preview.Run();
        SetModalStartHook({});
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        QVERIFY2(whatWidth > longest, qPrintable(QString("%1 <= %2").arg(whatWidth).arg(longest)));
    }

    void questionFits()
    {
        JobState state;
        state.errorkey = kNameTaken;
        state.globdir = "/home/listener/Music/A Band With A Long Name/An Album/02 A Song.mp3";
        state.gdirc = "/home/listener/Music/A Band With A Long Name/An Album/";
        state.gext = ".mp3";
        QString outside = "not shown";
        SetModalStartHook([&](QWidget& modal) {
            Click(102)(modal);  // the name box and its prompt show
            outside = Outside(modal);
            Key(Qt::Key_Escape)(modal);
        });
        DialogConflictQuestion(*m_window).Ask(state);
        SetModalStartHook({});
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

    void planCountFits()
    {
        PlanProgress::SetDelay(std::chrono::milliseconds(0));
        PlanProgress progress(m_window->GetWidget());
        progress.SetText("Files examined = 12345");
        PlanProgress::SetDelay(std::chrono::milliseconds(500));
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowTitle() == QLatin1String(kPlanProgressTitle))
                shown = top;
        }
        QVERIFY(shown);
        const QString outside = Outside(*shown);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

    // The end note stands centred over the main window (as near as the screen allows).
    void endNoteIsCentredOverTheWindow()
    {
        JobEndNote note(m_window->GetWidget(), {});
        note.Tell("Done: 12345 renamed, 0 not renamed, 0 skipped; see results.txt",
                  "/home/listener/Music/results.txt");
        const QString outside = Outside(note);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        const QPoint offset =
            note.frameGeometry().center() - m_window->GetWidget()->frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
    }

private:
    WindowTestSettings m_settings;
    std::unique_ptr<TWndw> m_window;
};

QTEST_MAIN(TestFit)
#include "test_fit_gui.moc"
