// The dialogs fit a small screen: run with a 1600x1000 screen at QT_SCALE_FACTOR=2 (an 800x500
// free area), the preview and the conflict question lie inside the screen with every button on
// it, and the preview's "What happens" column shows its longest text whole at the default size.

#include "app/preview/planmodel.h"
#include "app/preview/planrows.h"
#include "app/preview/previewdialog.h"
#include "app/tdlg2.h"
#include "engine/jobstate.h"
#include "platform/window/controls.h"
#include "platform/window/modal.h"
#include "support/windowsupport.h"
#include "platform/window/tframewindow.h"
#include "res/resources.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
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

// Empty when the modal window and each of its push buttons lie inside the screen's free area;
// else what does not.
QString Outside(QWidget& modal)
{
    const QRect free = modal.screen()->availableGeometry();
    QString wrong;
    if (!free.contains(modal.frameGeometry()))
        wrong += QString("window %1,%2 %3x%4; ")
                     .arg(modal.frameGeometry().x())
                     .arg(modal.frameGeometry().y())
                     .arg(modal.frameGeometry().width())
                     .arg(modal.frameGeometry().height());
    for (const QPushButton* button : modal.findChildren<QPushButton*>()) {
        if (button->isVisible() && !free.contains(OnScreen(*button)))
            wrong += button->text() + "; ";
    }
    return wrong;
}

} // namespace

class TestFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        RegisterResources();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        if (screen.size() != QSize(800, 500))
            QSKIP("not run on the 1600x1000 screen at scale 2 that CTest sets up");
        m_owner = std::make_unique<TFrameWindow>(nullptr, "owner");
        m_owner->Show(SW_SHOW);
    }
    void cleanupTestCase() { m_owner.reset(); }

    void previewFitsAndShowsItsReasons()
    {
        PlanRows rows;
        const std::string dir = "/home/listener/Music/A Band With A Long Name/An Album";
        rows.Examined(dir, "01 Song.mp3", "Song.mp3", Outcome::kRenamed, {});
        rows.Examined(dir, "02 .mp3", ".mp3", Outcome::kNotRenamed,
                      "the new name would hide the file");
        PreviewDialog preview(m_owner->GetWidget(), rows);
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
        DialogConflictQuestion(*m_owner).Ask(state);
        SetModalStartHook({});
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

private:
    std::unique_ptr<TFrameWindow> m_owner;
};

QTEST_MAIN(TestFit)
#include "test_fit_gui.moc"
