#pragma once

// PlanRows: what a job would do to each file, as the walk reports it (OutcomeListener), kept
// compactly for the preview. One row per Examined call, in the order of the calls. A row holds
// the index of its folder in a folder table, the index of its outcome in a table of outcomes with
// their reasons, and where its name and new name are in blocks of bytes shared by many rows. The
// bytes are kept as the walk gives them; nothing is decoded here.
//
// Rows and bytes go into fixed-size blocks that are never moved: a growing plan never copies
// what it holds, and touches each page of its memory once.

#include "engine/job/renamer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelrin {

class PlanRows final : public OutcomeListener {
public:
    // One row as read back.
    struct Row {
        std::string_view folder;
        std::string_view name;
        std::string_view newName;
        Outcome outcome;
        std::string_view reason;
    };

    void Examined(std::string_view dir, std::string_view name, std::string_view newName,
                  Outcome outcome, std::string_view reason) override;
    void NotSearched(std::string_view dir, std::string_view reason) override;

    // Gives back the room that growing left unused; call once the walk is over (rows added later
    // are kept all the same, but their folders are no longer shared with earlier rows).
    void Shrink();

    std::size_t Size() const { return m_size; }
    Row At(std::size_t row) const;

    // The parts of row `row` by index, for sorting and filtering without building a Row.
    std::uint32_t FolderOf(std::size_t row) const { return Get(row).folder; }
    std::uint32_t WhatOf(std::size_t row) const { return Get(row).what; }
    std::string_view NameOf(std::size_t row) const;
    std::string_view NewNameOf(std::size_t row) const;

    // The folder table and the outcome table.
    std::size_t FolderCount() const { return m_folders.size(); }
    const std::string& Folder(std::uint32_t index) const { return m_folders[index]; }
    struct What {
        Outcome outcome;
        std::string reason;
    };
    std::size_t WhatCount() const { return m_whats.size(); }
    const What& WhatAt(std::uint32_t index) const { return m_whats[index]; }

    // Counts over the rows, and the folders that could not be searched.
    std::size_t Count(Outcome outcome) const;
    std::size_t Questions() const
    {
        return Count(Outcome::kAskedNoName) + Count(Outcome::kAskedTaken);
    }
    std::size_t NotSearchedCount() const { return m_notSearched; }
    // Rows whose new name begins with '-', '.' or '_': what a separator after the number leaves.
    std::size_t SeparatorLeads() const { return m_separatorLeads; }
    // Of those, the files renamed to a name that begins with '-': the names the job's end note
    // warns of (Renamer::DashNames counts the same renames).
    std::size_t DashLeads() const { return m_dashLeads; }

    // Bytes held for the rows, the folder table and the outcome table (for the benchmark).
    std::size_t HeldBytes() const;

private:
    struct Stored {
        std::uint32_t block;    // the byte block holding the name, then the new name
        std::uint32_t offset;   // where the name begins in it
        std::uint32_t folder;   // index in m_folders
        std::uint32_t what;     // index in m_whats
        std::uint32_t nameSize;
        std::uint32_t newSize;
    };
    static constexpr std::size_t kRowsPerBlock = 4096;
    static constexpr std::size_t kBytesPerBlock = 64 * 1024;

    const Stored& Get(std::size_t row) const
    {
        return m_rows[row / kRowsPerBlock][row % kRowsPerBlock];
    }
    // Room for size bytes at the end of the last byte block (a new block when it lacks it).
    std::string& BlockFor(std::size_t size);
    std::uint32_t FolderIndex(std::string_view dir);
    std::uint32_t WhatIndex(Outcome outcome, std::string_view reason);

    std::vector<std::vector<Stored>> m_rows;   // blocks of kRowsPerBlock rows
    std::size_t m_size = 0;
    std::vector<std::string> m_bytes;          // blocks of kBytesPerBlock bytes, or one long name
    std::vector<std::string> m_folders;
    std::unordered_map<std::string, std::uint32_t> m_folderIndex;
    std::uint32_t m_lastFolder = UINT32_MAX;
    std::vector<What> m_whats;
    std::vector<std::size_t> m_counts;   // rows per Outcome value
    std::size_t m_notSearched = 0;
    std::size_t m_separatorLeads = 0;
    std::size_t m_dashLeads = 0;
};

// The text of the "What happens" column for an outcome: "renamed", "keeps its name" (or
// "keeps its name: REASON"), "asks: no name left", "asks: name taken" or "not renamed: REASON".
std::string WhatHappens(Outcome outcome, std::string_view reason);

} // namespace pelrin
