#include "app/preview/previewdialog.h"

#include "platform/window/dialogunits.h"
#include "platform/window/fitscreen.h"
#include "platform/window/modal.h"
#include "platform/window/tapplication.h"
#include "platform/window/twindow.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace pelrin {

namespace {

std::string Counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// New names that begin with a separator, and among them the ones that begin with '-': those are
// what the job's end note warns of, counted the same way and in the same words, so that the two
// numbers read as two warnings and not as one warning counted twice.
std::string SeparatorLeadsNote(std::size_t leads, std::size_t dashes)
{
    std::string text = Counted(leads, "new name", "new names");
    if (dashes == leads)
        text += " would begin with '-' left after the number, which most commands read as an option.";
    else if (dashes > 0)
        text += " would begin with '-', '.' or '_' left after the number; of these, " +
                Counted(dashes, "new name", "new names") +
                " would begin with '-', which most commands read as an option.";
    else
        text += " would begin with '-', '.' or '_' left after the number;";
    return text + " Options, Rename Options can remove these separators too.";
}

} // namespace

std::string PlanSummary(const PlanRows& rows, const RuleOptions& rule)
{
    // Nothing has happened yet: every count says what the job would do.
    const std::size_t followers = rows.Count(Outcome::kFollows);
    const std::size_t playlists = rows.Count(Outcome::kPlaylist);
    std::string text = Counted(rows.Size() - followers - playlists, "file examined", "files examined") + ", " +
                       std::to_string(rows.Count(Outcome::kRenamed)) + " would be renamed, " +
                       std::to_string(rows.Questions()) + " would ask";
    if (const std::size_t refused = rows.Count(Outcome::kNotRenamed))
        text += ", " + std::to_string(refused) + " would not be renamed";
    // Files named like a track and playlists come after the files of the rule.
    if (followers > 0)
        text += ", " + Counted(followers, "file named like its track", "files named like their tracks");
    if (playlists > 0)
        text += ", " + Counted(playlists, "playlist", "playlists");
    if (const std::size_t unsearched = rows.NotSearchedCount())
        text += ", " + Counted(unsearched, "folder", "folders") + " not searched";
    if (const std::size_t leads = rows.SeparatorLeads(); leads > 0 && !rule.separators)
        text += "\n" + SeparatorLeadsNote(leads, rows.DashLeads());
    return text;
}

PreviewDialog::PreviewDialog(QWidget* parent, const PlanRows& rows, const RuleOptions& rule,
                             const std::string& hints)
    : QDialog(parent), m_rows(rows)
{
    setWindowTitle(QString::fromLatin1(kPreviewTitle));
    setFont(DialogFont());
    setSizeGripEnabled(true);
    m_model = new PlanModel(rows, this);
    m_summary = new QLabel(QString::fromStdString(PlanSummary(rows, rule) + hints), this);
    // The summary wraps rather than widening the dialog past a small screen.
    m_summary->setWordWrap(true);
    SetControlId(*m_summary, ID_PreviewSummary);
    MakeFilters();
    MakeTable();
    LayOut(MakeButtons());
    FitToScreen();
}

void PreviewDialog::MakeFilters()
{
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    SetControlId(*m_search, ID_PreviewSearch);
    connect(m_search, &QLineEdit::textChanged, m_model, &PlanModel::SetFilter);
    m_search->installEventFilter(this);

    m_onlyChanges = new QCheckBox(QStringLiteral("&Only changes"), this);
    SetControlId(*m_onlyChanges, ID_PreviewOnlyChanges);
    connect(m_onlyChanges, &QCheckBox::toggled, m_model, &PlanModel::SetOnlyChanges);
}

void PreviewDialog::MakeTable()
{
    m_table = new QTableView(this);
    SetControlId(*m_table, ID_PreviewTable);
    m_table->setModel(m_model);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    // Every line has the same height, so the view never measures rows: long plans scroll as
    // quickly as short ones.
    QHeaderView* lines = m_table->verticalHeader();
    lines->setSectionResizeMode(QHeaderView::Fixed);
    lines->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    lines->hide();
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    columns->resizeSection(PlanModel::kFolder, 260);
    columns->resizeSection(PlanModel::kName, 180);
    columns->resizeSection(PlanModel::kNewName, 160);
    columns->resizeSection(PlanModel::kWhat, WhatColumnWidth());
    // The walk's order first; a third click on a sorted column gives it back.
    columns->setSortIndicatorClearable(true);
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    // Tab moves between the controls, not from cell to cell; Home and End go to the first and
    // the last line.
    m_table->setTabKeyNavigation(false);
    m_table->installEventFilter(this);
}

// The "What happens" column is as wide as its longest text among the first lines of the plan (a
// plan has few distinct reasons, and they show early).
int PreviewDialog::WhatColumnWidth() const
{
    constexpr int kLinesMeasured = 5000;
    const QFontMetrics metrics = m_table->fontMetrics();
    int widest = metrics.horizontalAdvance(
        m_model->headerData(PlanModel::kWhat, Qt::Horizontal).toString());
    const int lines = std::min(m_model->rowCount(), kLinesMeasured);
    for (int row = 0; row < lines; ++row) {
        const QString text = m_model->index(row, PlanModel::kWhat).data().toString();
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest + 2 * metrics.averageCharWidth() + 8;  // the cell's margins
}

QHBoxLayout* PreviewDialog::MakeButtons()
{
    auto* renameNow = new QPushButton(QStringLiteral("&Rename Now"), this);
    SetControlId(*renameNow, ID_PreviewRenameNow);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    SetControlId(*close, ID_PreviewClose);
    // Return presses "Close", the default button, unless "Rename Now" has the focus: nothing is
    // renamed by a Return meant for something else. In the search box Return goes to the table.
    renameNow->setAutoDefault(true);
    close->setAutoDefault(true);
    close->setDefault(true);
    connect(renameNow, &QPushButton::clicked, this, [this] {
        m_choice = kRenameNow;
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(renameNow);
    buttonRow->addWidget(close);
    return buttonRow;
}

void PreviewDialog::LayOut(QHBoxLayout* buttonRow)
{
    auto* searchLabel = new QLabel(QStringLiteral("&Search:"), this);
    searchLabel->setBuddy(m_search);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(searchLabel);
    filterRow->addWidget(m_search, 1);
    filterRow->addWidget(m_onlyChanges);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addLayout(filterRow);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttonRow);
    auto* renameNow = FindControlWidget(*this, ID_PreviewRenameNow);
    auto* close = FindControlWidget(*this, ID_PreviewClose);
    setTabOrder(m_search, m_onlyChanges);
    setTabOrder(m_onlyChanges, m_table);
    setTabOrder(m_table, renameNow);
    setTabOrder(renameNow, close);
}

// Wide enough for every column where the screen allows, never larger than the screen's free area.
void PreviewDialog::FitToScreen()
{
    const QHeaderView* columns = m_table->horizontalHeader();
    int width = 0;
    for (int column = 0; column < PlanModel::kColumnCount; ++column)
        width += columns->sectionSize(column);
    width += 2 * 12 + m_table->verticalScrollBar()->sizeHint().width() + 2 * m_table->frameWidth();
    resize(std::max(width, 640), 520);
    FitInsideScreen(*this);
}

PreviewDialog::~PreviewDialog() = default;

PreviewDialog::Choice PreviewDialog::Run()
{
    m_choice = kClosed;
    m_search->setFocus(Qt::OtherFocusReason);
    const bool answered = RunModalLoop(*this, [this](QEventLoop* loop) { m_loop = loop; });
    if (!answered || QuitRequestPending())
        return kClosed;
    return m_choice;
}

bool PreviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    if (watched == m_search && plain &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        m_table->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == m_table && plain && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
        const int rows = m_model->rowCount();
        if (rows > 0) {
            const int column = std::max(0, m_table->currentIndex().column());
            const QModelIndex to = m_model->index(key->key() == Qt::Key_Home ? 0 : rows - 1, column);
            m_table->setCurrentIndex(to);
            m_table->scrollTo(to);
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PreviewDialog::done(int result)
{
    QDialog::done(result);
    if (m_loop)
        m_loop->exit();
}

} // namespace pelrin
