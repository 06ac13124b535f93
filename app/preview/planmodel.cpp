/*
 * Presents the rows of a plan as a four-column table without copying them, through two vectors of
 * plan-row numbers. The constructor works out each outcome's text, its folded bytes and its rank
 * by text, and starts m_sorted and m_shown in the walk's order. sort rebuilds m_sorted (SortAll),
 * takes m_shown from it (Filtered) and moves persistent indexes to their rows' new lines.
 * SetFilter and SetOnlyChanges rebuild only m_shown, through ShowFiltered. data maps a table line
 * through m_shown to a plan row, and folder ranks are built only when a folder sort first needs
 * them.
 */
#include "app/preview/planmodel.h"

#include "util/namedisplay.h"
#include "util/asciicase.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <numeric>

namespace pelrin {

namespace {

// Orders names with A-Z folded to a-z, then by their bytes, so that equal keys are only equal
// names. Bytes compare as unsigned, which puts UTF-8 text in code-point order.
int CompareFolded(std::string_view a, std::string_view b)
{
    // Folded bytes decide first. Example: "ab" against "abc" matches for two bytes and then the
    // shorter sorts first, giving -1.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Only names that differ only in A-Z case get here. "Abc" against "abc" gives -1, because 'A'
    // is below 'a'.
    const int raw = a.compare(b);
    return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

// Whether haystack contains needle (already folded), folding haystack's A-Z.
bool ContainsFolded(std::string_view haystack, std::string_view needle)
{
    // An empty needle is found in every name.
    if (needle.empty())
        return true;
    if (needle.size() > haystack.size())
        return false;
    // The last start at which the needle still fits; the size test above keeps this from wrapping
    // below zero.
    const std::size_t last = haystack.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        // needle is already lowered, so only haystack's bytes are folded here, one at a time.
        if (AsciiLower(haystack[i]) != needle[0])
            continue;
        std::size_t j = 1;
        while (j < needle.size() && AsciiLower(haystack[i + j]) == needle[j])
            ++j;
        if (j == needle.size())
            return true;
    }
    return false;
}

template <class T>
int Order(T a, T b)
{
    // Uses only operator<, so it serves any type that has one, such as the rank integers.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

QString ReadableName(std::string_view bytes)
{
    const std::string shown = DisplayName(bytes);
    return QFile::decodeName(QByteArray(shown.data(), static_cast<qsizetype>(shown.size())));
}

PlanModel::PlanModel(const PlanRows& rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows)
{
    // The three vectors below share one index, the entry's number in the outcome table.
    const std::size_t whats = rows.WhatCount();
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < whats; ++i) {
        const PlanRows::What& what = rows.WhatAt(i);
        texts.push_back(WhatHappens(what.outcome, what.reason));
        m_whatTexts.push_back(ReadableName(texts.back()));
        m_whatBytes.push_back(AsciiLowered(texts.back()));
    }
    // Sorts entry numbers by text, then inverts them into ranks. Example: texts "b", "c", "a" give
    // byText 2, 0, 1 and ranks 1, 2, 0, so a What sort compares integers, not strings.
    std::vector<std::uint32_t> byText(whats);
    std::iota(byText.begin(), byText.end(), 0u);
    std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareFolded(texts[a], texts[b]) < 0;
    });
    m_whatRanks.resize(whats);
    for (std::uint32_t rank = 0; rank < whats; ++rank)
        m_whatRanks[byText[rank]] = rank;

    // The identity order is the walk's order: unsorted and unfiltered.
    m_sorted.resize(rows.Size());
    std::iota(m_sorted.begin(), m_sorted.end(), 0u);
    m_shown = m_sorted;
}

int PlanModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no rows and no columns.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int PlanModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant PlanModel::data(const QModelIndex& index, int role) const
{
    // The tooltip gets the same text as the cell, so a cut-off name can be read in full.
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const std::size_t row = PlanRowAt(index.row());
    switch (index.column()) {
    case kFolder:
        return ReadableName(m_rows.Folder(m_rows.FolderOf(row)));
    case kName:
        return ReadableName(m_rows.NameOf(row));
    case kNewName:
        return ReadableName(m_rows.NewNameOf(row));
    case kWhat:
        return m_whatTexts[m_rows.WhatOf(row)];
    default:
        return {};
    }
}

QVariant PlanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A first click on a header sorts in ascending order.
    if (role == Qt::InitialSortOrderRole && orientation == Qt::Horizontal)
        return static_cast<int>(Qt::AscendingOrder);
    if (role != Qt::DisplayRole)
        return {};
    // Vertical headers number the table's lines from 1, not the plan rows.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case kFolder:
        return QStringLiteral("Folder");
    case kName:
        return QStringLiteral("Name");
    case kNewName:
        return QStringLiteral("New name");
    case kWhat:
        return QStringLiteral("What happens");
    default:
        return {};
    }
}

const std::vector<std::uint32_t>& PlanModel::FolderRanks() const
{
    // The cache is empty until first needed and is rebuilt only when its size differs from the
    // folder count.
    if (m_folderRanks.size() != m_rows.FolderCount()) {
        const auto folders = static_cast<std::uint32_t>(m_rows.FolderCount());
        std::vector<std::uint32_t> byPath(folders);
        std::iota(byPath.begin(), byPath.end(), 0u);
        std::sort(byPath.begin(), byPath.end(), [&](std::uint32_t a, std::uint32_t b) {
            return CompareFolded(m_rows.Folder(a), m_rows.Folder(b)) < 0;
        });
        m_folderRanks.assign(folders, 0);
        for (std::uint32_t rank = 0; rank < folders; ++rank)
            m_folderRanks[byPath[rank]] = rank;
    }
    return m_folderRanks;
}

int PlanModel::Compare(std::uint32_t a, std::uint32_t b) const
{
    switch (m_sortColumn) {
    case kFolder: {
        const std::vector<std::uint32_t>& ranks = FolderRanks();
        // Folders compare by their precomputed rank, so no path strings are compared while
        // sorting.
        return Order(ranks[m_rows.FolderOf(a)], ranks[m_rows.FolderOf(b)]);
    }
    case kName:
        return CompareFolded(m_rows.NameOf(a), m_rows.NameOf(b));
    case kNewName:
        return CompareFolded(m_rows.NewNameOf(a), m_rows.NewNameOf(b));
    case kWhat:
        return Order(m_whatRanks[m_rows.WhatOf(a)], m_whatRanks[m_rows.WhatOf(b)]);
    default:
        return 0;
    }
}

void PlanModel::SortAll()
{
    // Reset to the walk's order before sorting; with no valid column this identity is the result.
    std::iota(m_sorted.begin(), m_sorted.end(), 0u);
    if (m_sortColumn < 0 || m_sortColumn >= kColumnCount)
        return;
    // Builds the folder ranks once before the sort so that the comparator only reads them.
    if (m_sortColumn == kFolder)
        FolderRanks();
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    std::sort(m_sorted.begin(), m_sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int order = Compare(a, b);
        if (order != 0)
            return ascending ? order < 0 : order > 0;
        // std::sort is not stable; this tie-break gives a strict order in which equal keys keep
        // their walk positions.
        return a < b;   // equal keys keep the walk's order
    });
}

void PlanModel::sort(int column, Qt::SortOrder order)
{
    // Nothing changes when the column and order are the same, or when the column stays negative
    // whatever the order.
    if (column == m_sortColumn && (column < 0 || order == m_sortOrder))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The current line and selection are saved as plan rows before the lines move.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> planRows;
    planRows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        planRows.push_back(m_shown[static_cast<std::size_t>(index.row())]);

    // A column past the last becomes -1, the walk's order.
    m_sortColumn = column < kColumnCount ? column : -1;
    m_sortOrder = order;
    SortAll();
    m_shown = Filtered();

    // The current line and the selection stay with their files.
    if (!before.isEmpty()) {
        // Inverse of m_shown: plan row to table line, with UINT32_MAX for rows not shown, whose
        // persistent indexes become invalid.
        std::vector<std::uint32_t> lineOf(m_rows.Size(), UINT32_MAX);
        for (std::size_t line = 0; line < m_shown.size(); ++line)
            lineOf[m_shown[line]] = static_cast<std::uint32_t>(line);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            const std::uint32_t line = lineOf[planRows[static_cast<std::size_t>(i)]];
            after.push_back(line == UINT32_MAX ? QModelIndex()
                                               : index(static_cast<int>(line), before[i].column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool PlanModel::Passes(std::uint32_t row) const
{
    // "Only changes" drops rows whose outcome keeps the name.
    if (m_onlyChanges && m_rows.WhatAt(m_rows.WhatOf(row)).outcome == Outcome::kKept)
        return false;
    if (m_needle.empty())
        return true;
    // The folder test was done once per folder in SetFilter; the other three are searched row by
    // row.
    return m_folderPasses[m_rows.FolderOf(row)] ||
           ContainsFolded(m_whatBytes[m_rows.WhatOf(row)], m_needle) ||
           ContainsFolded(m_rows.NameOf(row), m_needle) ||
           ContainsFolded(m_rows.NewNameOf(row), m_needle);
}

std::vector<std::uint32_t> PlanModel::Filtered() const
{
    // With no filter the shown rows are all rows in sorted order.
    if (!m_onlyChanges && m_needle.empty())
        return m_sorted;
    std::vector<std::uint32_t> shown;
    for (const std::uint32_t row : m_sorted) {
        if (Passes(row))
            shown.push_back(row);
    }
    shown.shrink_to_fit();
    return shown;
}

void PlanModel::ShowFiltered()
{
    std::vector<std::uint32_t> shown = Filtered();
    // An unchanged result emits nothing, so the view keeps its scroll position and selection.
    if (shown == m_shown)
        return;
    // The old lines are removed and the new ones inserted, so m_shown is empty between the two
    // steps. Views drop persistent indexes inside the removed range and do not keep them on
    // unrelated rows.
    if (!m_shown.empty()) {
        beginRemoveRows({}, 0, static_cast<int>(m_shown.size()) - 1);
        m_shown.clear();
        endRemoveRows();
    }
    if (!shown.empty()) {
        beginInsertRows({}, 0, static_cast<int>(shown.size()) - 1);
        m_shown = std::move(shown);
        endInsertRows();
    }
}

void PlanModel::SetFilter(const QString& text)
{
    // Typed text becomes bytes as names are kept, so that it is found in names byte for byte.
    std::string needle = AsciiLowered(QFile::encodeName(text).toStdString());
    // The same folded needle leaves the table as it is.
    if (needle == m_needle)
        return;
    m_needle = std::move(needle);
    // Each folder's path is searched once per filter text, not once per row; with an empty needle
    // all flags stay false and Passes returns before reading them.
    m_folderPasses.assign(m_rows.FolderCount(), false);
    if (!m_needle.empty()) {
        for (std::uint32_t folder = 0; folder < m_rows.FolderCount(); ++folder)
            m_folderPasses[folder] = ContainsFolded(m_rows.Folder(folder), m_needle);
    }
    ShowFiltered();
}

void PlanModel::SetOnlyChanges(bool only)
{
    // No change means no reset of the rows.
    if (only == m_onlyChanges)
        return;
    m_onlyChanges = only;
    ShowFiltered();
}

} // namespace pelrin
