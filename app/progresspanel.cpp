/*
 * Shows the progress of running work as a QProgressBar that paints its own bar, with the time
 * taken on a line beneath it. Begin stores the reader, takes the start time, refreshes once, shows
 * the panel and starts the timer. Each timer tick goes through Tick, which refreshes only once the
 * next due time is reached. Refresh reads the work, keeps the reading and the elapsed seconds,
 * sets range, value and accessible description, and schedules a repaint. One clock, shared by
 * every panel, replaces the steady clock when tests set it.
 */
#include "app/progresspanel.h"

#include "engine/walk/walkprogress.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace pelrin {

namespace {

// The bar's height; the time taken goes on the line below it.
constexpr int kBarHeight = 18;
constexpr int kTimeTop = 22;

ProgressPanel::Clock& TestClock()
{
    // Empty until SetClockForTesting sets it; the same clock serves every panel.
    static ProgressPanel::Clock clock;
    return clock;
}

std::chrono::steady_clock::time_point Now()
{
    const ProgressPanel::Clock& clock = TestClock();
    return clock ? clock() : std::chrono::steady_clock::now();
}

// How much of width the reading fills.
int FilledWidth(const ProgressReading& reading, int width)
{
    // No total yet: nothing is filled, and the division below never sees 0.
    if (reading.total <= 0)
        return 0;
    const long long done = std::clamp(reading.done, 0, reading.total);
    // Done is a long long, so done times width cannot overflow int: done 3, total 12, width 170
    // gives 510 / 12 = 42 pixels.
    return static_cast<int>(done * width / reading.total);
}

} // namespace

QString ElapsedText(std::chrono::seconds elapsed)
{
    const long long total = std::max<long long>(elapsed.count(), 0);
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long seconds = total % 60;
    // Seconds are zero-padded: 3725 s gives 1, 2 and 5, shown as "1:02:05"; 425 s gives "7:05".
    const QString tail = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(tail);
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(tail);
}

QString ReadingText(const ProgressReading& reading)
{
    if (reading.total <= 0)
        return {};
    if (reading.whole) {
        const long long done = std::clamp(reading.done, 0, reading.total);
        // Integer division rounds down: 1 of 3 shows "33%".
        return QStringLiteral("%1%").arg(done * 100 / reading.total);
    }
    return QStringLiteral("%1 of %2 folders").arg(reading.done).arg(reading.total);
}

ProgressPanel::Reader WalkReading(const WalkProgress& walked, int knownFiles)
{
    // walked is captured by reference and read again at each refresh.
    return [&walked, knownFiles] {
        if (knownFiles > 0)
            return ProgressReading{walked.filesExamined.load(std::memory_order_relaxed), knownFiles,
                                   true};
        return ProgressReading{walked.foldersDone.load(std::memory_order_relaxed),
                               walked.foldersSeen.load(std::memory_order_relaxed), false};
    };
}

void ProgressPanel::SetClockForTesting(Clock clock)
{
    TestClock() = std::move(clock);
}

ProgressPanel::ProgressPanel(QWidget* clientArea)
    : QProgressBar(clientArea), m_timer(new QTimer(this))
{
    setGeometry(kX, kY, kWidth, kHeight);
    setAccessibleName(QStringLiteral("Progress"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kRepaintInterval);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

void ProgressPanel::Begin(Reader read)
{
    m_read = std::move(read);
    m_refreshes = 0;
    m_start = Now();
    // Refreshing before show() means the first paint already has a reading and a zero time.
    Refresh(m_start);
    show();
    m_timer->start();
}

void ProgressPanel::End()
{
    m_timer->stop();
    // Dropping the reader stops any later read of the work it refers to.
    m_read = {};
    hide();
}

void ProgressPanel::Tick()
{
    const auto now = Now();
    // A tick that comes early, for example under a test clock that has not moved, leaves the panel
    // as it is.
    if (now < m_next)
        return;
    Refresh(now);
}

void ProgressPanel::Refresh(std::chrono::steady_clock::time_point now)
{
    m_next = now + kRepaintInterval;
    m_reading = m_read ? m_read() : ProgressReading{};
    m_elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_start);
    // The range and value are what screen readers hear; nothing known yet reads as busy.
    const int total = std::max(m_reading.total, 0);
    setRange(0, total);
    setValue(std::clamp(m_reading.done, 0, total));
    setAccessibleDescription(text());
    ++m_refreshes;
    update();
}

QString ProgressPanel::text() const
{
    const QString words = ReadingText(m_reading);
    const QString time = QStringLiteral("time taken ") + ElapsedText(m_elapsed);
    return words.isEmpty() ? time : words + QStringLiteral(", ") + time;
}

void ProgressPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect bar(0, 0, width(), kBarHeight);
    // The fill lies inside the one-pixel border on each side.
    const int filled = FilledWidth(m_reading, bar.width() - 2);
    const QRect done(bar.left() + 1, bar.top() + 1, filled, bar.height() - 2);
    painter.fillRect(bar, colours.color(QPalette::Base));
    painter.fillRect(done, colours.color(QPalette::Highlight));
    painter.setPen(colours.color(QPalette::Dark));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));

    // The words read in the bar's own colours on either side of its edge.
    const QString words = ReadingText(m_reading);
    painter.setPen(colours.color(QPalette::Text));
    // The text is drawn twice: in Text colour clipped to the part right of the fill, then in
    // HighlightedText colour clipped to the fill itself.
    painter.setClipRect(bar.adjusted(1 + filled, 0, 0, 0));
    painter.drawText(bar, Qt::AlignCenter, words);
    painter.setPen(colours.color(QPalette::HighlightedText));
    painter.setClipRect(done);
    painter.drawText(bar, Qt::AlignCenter, words);
    painter.setClipping(false);

    painter.setPen(colours.color(QPalette::WindowText));
    // The time line fills the panel from kTimeTop down.
    painter.drawText(QRect(0, kTimeTop, width(), height() - kTimeTop), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Time taken ") + ElapsedText(m_elapsed));
}

} // namespace pelrin
