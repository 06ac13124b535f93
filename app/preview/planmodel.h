#pragma once

// PlanModel: the table of the preview over the rows of a plan (PlanRows), with the columns
// "Folder", "Name", "New name" and "What happens". It keeps no copy of the rows: it shows them
// through an index vector of row numbers, which sorting reorders and filtering shortens.
//
// - Sorting compares bytes (A-Z folded to a-z first, then the bytes themselves), never display
//   strings; equal keys keep the walk's order. Column -1 is the walk's order itself.
// - The filter keeps the rows whose folder, name, new name or "What happens" text contains the
//   typed text (A-Z folded to a-z; other characters as typed). "Only changes" hides the files
//   that keep their names.
// - Display texts are made for the rows on screen only: QFile::decodeName, with control
//   characters shown as marks the desktop fonts have (a newline as U+21B5), so that every name reads
//   on one line; the bytes themselves are never changed.

#include "app/preview/planrows.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelrin {

// The bytes of a name as the preview shows them (see above).
QString ReadableName(std::string_view bytes);

class PlanModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column : int { kFolder = 0, kName, kNewName, kWhat, kColumnCount };

    // rows must outlive the model and get no new rows while it lives.
    explicit PlanModel(const PlanRows& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void SetFilter(const QString& text);
    void SetOnlyChanges(bool only);

    // The plan row shown in line `shown` of the table.
    std::size_t PlanRowAt(int shown) const { return m_shown[static_cast<std::size_t>(shown)]; }
    int SortColumn() const { return m_sortColumn; }

private:
    void SortAll();
    void ShowFiltered();
    std::vector<std::uint32_t> Filtered() const;
    bool Passes(std::uint32_t row) const;
    int Compare(std::uint32_t a, std::uint32_t b) const;
    const std::vector<std::uint32_t>& FolderRanks() const;

    const PlanRows& m_rows;
    std::vector<std::uint32_t> m_sorted;   // every row, in the order of the sort
    std::vector<std::uint32_t> m_shown;    // the rows that pass the filter, in that order
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    std::vector<QString> m_whatTexts;          // per outcome table entry
    std::vector<std::string> m_whatBytes;      // the same, as bytes folded for the filter
    std::vector<std::uint32_t> m_whatRanks;    // the same, ranked by text
    mutable std::vector<std::uint32_t> m_folderRanks;  // made at the first sort by folder

    std::string m_needle;                  // the filter text as bytes, A-Z folded
    std::vector<bool> m_folderPasses;      // per folder: its path contains m_needle
    bool m_onlyChanges = false;
};

} // namespace pelrin
