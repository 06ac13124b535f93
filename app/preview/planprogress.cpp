#include "app/preview/planprogress.h"

#include "platform/window/dialogunits.h"
#include "platform/window/fitscreen.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelrin {

namespace {

std::chrono::milliseconds& Delay()
{
    static std::chrono::milliseconds delay{500};
    return delay;
}

} // namespace

void PlanProgress::SetDelay(std::chrono::milliseconds delay)
{
    Delay() = delay;
}

PlanProgress::PlanProgress(QWidget* parent) : m_parent(parent)
{
    // The busy cursor until the window shows: until then the plan handles no events.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_busy = true;
    m_started.start();
}

PlanProgress::~PlanProgress()
{
    if (m_busy)
        QGuiApplication::restoreOverrideCursor();
}

void PlanProgress::SetText(const std::string& text)
{
    if (!m_window) {
        if (m_started.elapsed() < Delay().count())
            return;
        m_window = std::make_unique<QDialog>(m_parent);
        m_window->setWindowTitle(QString::fromLatin1(kPlanProgressTitle));
        m_window->setWindowModality(Qt::ApplicationModal);
        m_window->setFont(DialogFont());
        m_count = new QLabel(m_window.get());
        auto* bar = new QProgressBar(m_window.get());
        bar->setRange(0, 0);  // no end is known in advance: a busy bar
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_window.get());
        cancel->setDefault(true);
        QObject::connect(cancel, &QPushButton::clicked, [this] { m_cancelled = true; });
        // Escape and the close box cancel as well.
        QObject::connect(m_window.get(), &QDialog::rejected, [this] { m_cancelled = true; });
        auto* layout = new QVBoxLayout(m_window.get());
        layout->addWidget(m_count);
        layout->addWidget(bar);
        layout->addWidget(cancel, 0, Qt::AlignRight);
        m_window->setMinimumWidth(260);
        // From now on the window answers, and its Cancel button wants the plain cursor.
        QGuiApplication::restoreOverrideCursor();
        m_busy = false;
        m_window->show();
        FitInsideScreen(*m_window);
    }
    m_count->setText(QString::fromStdString(text));
    // The window is modal: only it takes input while the plan handles events here.
    QCoreApplication::processEvents();
}

} // namespace pelrin
