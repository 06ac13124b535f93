#pragma once

// ProgressPanel: how far the work now running has got, drawn in the main window's picture area,
// which is empty while work runs: a bar and the time the work has taken. The bar advances over
// what is known so far (for a job or a plan, the folders walked of the folders met) and reads as a
// percentage once the whole is known (an undo knows its records; a job after its preview knows its
// files). It repaints at most every 100 ms.
//
// It is a QProgressBar, so that screen readers hear a progress bar named "Progress" with its value
// (the done count, of the known total as its maximum) and its words as its description.
// It lies over the picture area only, moves none of the window's four controls, takes neither
// focus nor clicks, and shows only while work runs.

#include <QProgressBar>

#include <chrono>
#include <functional>

class QTimer;

namespace pelrin {

// What the work has done, read on the window's thread at each repaint.
struct ProgressReading {
    int done = 0;        // folders walked, files examined or records looked at
    int total = 0;       // of how many known so far; 0: nothing known yet
    bool whole = false;  // total is the whole work: shown as a percentage
};

// The time taken as the user reads it: "0:07", "12:34", "1:02:05".
QString ElapsedText(std::chrono::seconds elapsed);
// The bar's words for a reading: "3 of 12 folders", "45%" (never above 100%), or "" before
// anything is known.
QString ReadingText(const ProgressReading& reading);

struct WalkProgress;

class ProgressPanel final : public QProgressBar {
public:
    using Reader = std::function<ProgressReading()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The least time between two repaints.
    static constexpr std::chrono::milliseconds kRepaintInterval{100};
    // Where the panel lies in the window's client area: across the picture area, above the status
    // lines (which begin at y 135).
    static constexpr int kX = 10;
    static constexpr int kY = 84;
    static constexpr int kWidth = 172;
    static constexpr int kHeight = 40;

    explicit ProgressPanel(QWidget* clientArea);

    // Shows the panel with the time starting now, reading the work through read.
    void Begin(Reader read);
    // Hides it; the picture area is the picture's again.
    void End();
    // Reads the work and repaints, unless it did less than kRepaintInterval ago. The panel's
    // timer calls it while work runs; tests call it with a clock of their own.
    void Tick();
    // How many times Tick has read and repainted since Begin.
    int Refreshes() const { return m_refreshes; }
    // The bar's words and the time taken: "3 of 12 folders, 0:07".
    QString text() const override;

    // Tests: the clock Tick and Begin read (empty for the steady clock).
    static void SetClockForTesting(Clock clock);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Refresh(std::chrono::steady_clock::time_point now);

    Reader m_read;
    ProgressReading m_reading;
    QTimer* m_timer;  // child of the panel
    std::chrono::steady_clock::time_point m_start{};
    std::chrono::steady_clock::time_point m_next{};
    std::chrono::seconds m_elapsed{0};
    int m_refreshes = 0;
};

// What the bar of a walk shows: the folders walked of the folders met; or, when knownFiles is more
// than 0 (a job after its preview), the files examined of them. walked must outlive the reader.
ProgressPanel::Reader WalkReading(const WalkProgress& walked, int knownFiles = 0);

} // namespace pelrin
