#pragma once

// PreviewDialog: the window captioned "Preview" that shows the plan of a job before anything is
// renamed. A summary line ("N files examined, M would be renamed, K would ask"), a search box, the check
// box "Only changes", the table of the plan (PlanModel in a QTableView, sortable by a click on a
// column's header) and the buttons "Rename Now" and "Close" (the default button). Tab runs from
// the search box to "Only changes", the table and the buttons; every control has its Alt key.
//
// It is built in code rather than from a dialog template: the templates know only the classic
// controls, and a list of 100,000 files needs a model/view table. It runs in the framework's
// modal loop (RunModalLoop), so it is modal like the other dialogs, tests answer it through the
// modal start hook, and a pending request to end the program closes it.

#include "app/preview/planmodel.h"
#include "app/preview/planrows.h"

#include <QDialog>

class QCheckBox;
class QHBoxLayout;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace pelrin {

// Control ids of the preview's widgets, for Click and Type in tests and scripts.
inline constexpr int ID_PreviewRenameNow = 301;
inline constexpr int ID_PreviewClose = 302;
inline constexpr int ID_PreviewSearch = 303;
inline constexpr int ID_PreviewOnlyChanges = 304;
inline constexpr int ID_PreviewTable = 305;
inline constexpr int ID_PreviewSummary = 306;

// The preview's caption.
inline constexpr char kPreviewTitle[] = "Preview";

// The summary line of a plan: "N files examined, M would be renamed, K would ask", followed by
// ", J would not be renamed" and ", F folders not searched" when there are any. When the rule
// leaves separators and some new names begin with '-', '.' or '_', a second line counts them, counts
// apart those that begin with '-' (the ones the job's end note warns of) and points to Options,
// Rename Options.
std::string PlanSummary(const PlanRows& rows, const RuleOptions& rule = {});

class PreviewDialog final : public QDialog {
    Q_OBJECT

public:
    enum Choice { kClosed = 0, kRenameNow = 1 };

    // rows must outlive the dialog.
    // rule: the options the plan was made with (for the summary's hint); hints: more lines for the
    // summary (PlanJob's).
    PreviewDialog(QWidget* parent, const PlanRows& rows, const RuleOptions& rule = {},
                  const std::string& hints = {});
    ~PreviewDialog() override;

    // Shows the preview modally until it is closed. kRenameNow only when "Rename Now" was pressed
    // and no request to end the program is pending; "Close", Escape, the close box and a quit
    // request give kClosed.
    Choice Run();

    const PlanRows& Rows() const { return m_rows; }
    PlanModel& Model() { return *m_model; }
    QTableView& Table() { return *m_table; }

    void done(int result) override;

protected:
    // Home and End in the table, Return in the search box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pieces of the constructor, in order.
    void MakeFilters();
    void MakeTable();
    int WhatColumnWidth() const;
    QHBoxLayout* MakeButtons();
    void LayOut(QHBoxLayout* buttonRow);
    void FitToScreen();

    const PlanRows& m_rows;
    PlanModel* m_model = nullptr;     // children of the dialog
    QTableView* m_table = nullptr;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_onlyChanges = nullptr;
    QLabel* m_summary = nullptr;
    QEventLoop* m_loop = nullptr;
    Choice m_choice = kClosed;
};

} // namespace pelrin
