#pragma once

// PlanProgress: how far the plan of a job has got, in a small window of its own, so that the main
// window's status lines keep the counts of the last real job. A plan that ends within half a
// second shows nothing; a longer one shows "Making the preview" with the count of files examined
// and a Cancel button, modal over the program, and lets the program handle its events each time
// the count is shown (at most every 100 ms). The walk hears Cancel through the listener that
// PlanJob puts in front of the rows.

#include "engine/job/jobstate.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>

class QDialog;
class QLabel;
class QWidget;

namespace pelrin {

// The caption of the progress window.
inline constexpr char kPlanProgressTitle[] = "Making the preview";

class PlanProgress final : public StatusLine {
public:
    explicit PlanProgress(QWidget* parent);
    ~PlanProgress() override;
    PlanProgress(const PlanProgress&) = delete;
    PlanProgress& operator=(const PlanProgress&) = delete;

    // The count of the plan; shows the window once the delay has passed.
    void SetText(const std::string& text) override;
    bool Cancelled() const { return m_cancelled; }

    // How long a plan runs before the window shows (half a second; tests set 0).
    static void SetDelay(std::chrono::milliseconds delay);

private:
    QWidget* m_parent;
    std::unique_ptr<QDialog> m_window;  // made when first shown
    QLabel* m_count = nullptr;          // child of m_window
    QElapsedTimer m_started;
    bool m_cancelled = false;
    bool m_busy = false;  // the busy cursor is set
};

} // namespace pelrin
