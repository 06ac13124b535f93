/*
 * Records each file the walk reports as one compact row and reads rows back for the preview.
 * Examined appends the row: its name, and its new name when that differs, go into the last byte
 * block, while its folder and its outcome-with-reason become indices into shared tables. The same
 * call raises the per-outcome and leading-separator counters. Rows sit in vectors of
 * kRowsPerBlock, so Get splits a row number into block and slot. Shrink belongs after the walk: it
 * drops the folder map, so folders met later are added again rather than shared.
 */
#include "app/preview/planrows.h"

#include <algorithm>

namespace pelrin {

namespace {

// A new name equal to the name (a file that keeps it) is not stored twice.
constexpr std::uint32_t kSameAsName = UINT32_MAX;

} // namespace

void PlanRows::Examined(std::string_view dir, std::string_view name, std::string_view newName,
                        Outcome outcome, std::string_view reason)
{
    const bool same = newName == name;
    // Room for both names is asked for at once so they sit side by side in one block; NewNameOf
    // finds the new name at offset + nameSize.
    std::string& bytes = BlockFor(name.size() + (same ? 0 : newName.size()));
    Stored row{};
    // BlockFor may have just opened a block, so the block index is read after it and is always the
    // last one.
    row.block = static_cast<std::uint32_t>(m_bytes.size() - 1);
    row.offset = static_cast<std::uint32_t>(bytes.size());
    row.folder = FolderIndex(dir);
    row.what = WhatIndex(outcome, reason);
    row.nameSize = static_cast<std::uint32_t>(name.size());
    bytes.append(name);
    if (same) {
        row.newSize = kSameAsName;
    } else {
        row.newSize = static_cast<std::uint32_t>(newName.size());
        bytes.append(newName);
    }
    // A multiple of kRowsPerBlock means the last row block is full or none exists yet: at the
    // 4097th row m_size is 4096 and a second block opens.
    if (m_size % kRowsPerBlock == 0) {
        m_rows.emplace_back();
        m_rows.back().reserve(kRowsPerBlock);
    }
    m_rows.back().push_back(row);
    ++m_size;
    // m_counts grows to the largest Outcome value seen; Count answers 0 for any value past its
    // end.
    const auto index = static_cast<std::size_t>(outcome);
    if (m_counts.size() <= index)
        m_counts.resize(index + 1);
    ++m_counts[index];
    // Any outcome but kKept counts a separator lead, while only kRenamed counts a dash lead, so
    // DashLeads never exceeds SeparatorLeads.
    if (outcome != Outcome::kKept && !newName.empty() &&
        (newName.front() == '-' || newName.front() == '.' || newName.front() == '_'))
        ++m_separatorLeads;
    if (outcome == Outcome::kRenamed && !newName.empty() && newName.front() == '-')
        ++m_dashLeads;
}

std::string& PlanRows::BlockFor(std::size_t size)
{
    // A block too short for size bytes keeps its slack unused; a name pair longer than
    // kBytesPerBlock gets a block of exactly its own size.
    if (m_bytes.empty() || m_bytes.back().capacity() - m_bytes.back().size() < size) {
        m_bytes.emplace_back();
        m_bytes.back().reserve(std::max(size, kBytesPerBlock));
    }
    return m_bytes.back();
}

void PlanRows::NotSearched(std::string_view, std::string_view)
{
    ++m_notSearched;
}

void PlanRows::Shrink()
{
    if (!m_rows.empty())
        m_rows.back().shrink_to_fit();
    if (!m_bytes.empty())
        m_bytes.back().shrink_to_fit();
    m_folders.shrink_to_fit();
    // No folder is added any more: the index that finds them is not needed.
    m_folderIndex = {};
    m_lastFolder = UINT32_MAX;
}

std::uint32_t PlanRows::FolderIndex(std::string_view dir)
{
    // The walk reports the files of one folder one after another, apart from the subfolders
    // walked in between, so the last folder is usually the one.
    if (m_lastFolder != UINT32_MAX && m_folders[m_lastFolder] == dir)
        return m_lastFolder;
    // One owned key serves both tables: a copy goes to m_folders and the original is moved into
    // the map.
    std::string key(dir);
    const auto found = m_folderIndex.find(key);
    if (found != m_folderIndex.end()) {
        m_lastFolder = found->second;
        return m_lastFolder;
    }
    m_lastFolder = static_cast<std::uint32_t>(m_folders.size());
    m_folders.push_back(key);
    m_folderIndex.emplace(std::move(key), m_lastFolder);
    return m_lastFolder;
}

std::uint32_t PlanRows::WhatIndex(Outcome outcome, std::string_view reason)
{
    // A handful of entries: the four outcomes without a reason and each refusal's reason.
    for (std::size_t i = 0; i < m_whats.size(); ++i) {
        // A linear search, since m_whats holds only a few entries.
        if (m_whats[i].outcome == outcome && m_whats[i].reason == reason)
            return static_cast<std::uint32_t>(i);
    }
    m_whats.push_back({outcome, std::string(reason)});
    return static_cast<std::uint32_t>(m_whats.size() - 1);
}

std::string_view PlanRows::NameOf(std::size_t row) const
{
    const Stored& stored = Get(row);
    return {m_bytes[stored.block].data() + stored.offset, stored.nameSize};
}

std::string_view PlanRows::NewNameOf(std::size_t row) const
{
    const Stored& stored = Get(row);
    // A row marked kSameAsName stored no new-name bytes, so the name itself is the answer.
    if (stored.newSize == kSameAsName)
        return NameOf(row);
    return {m_bytes[stored.block].data() + stored.offset + stored.nameSize, stored.newSize};
}

PlanRows::Row PlanRows::At(std::size_t row) const
{
    const Stored& stored = Get(row);
    const What& what = m_whats[stored.what];
    return {m_folders[stored.folder], NameOf(row), NewNameOf(row), what.outcome, what.reason};
}

std::size_t PlanRows::Count(Outcome outcome) const
{
    const auto index = static_cast<std::size_t>(outcome);
    return index < m_counts.size() ? m_counts[index] : 0;
}

std::size_t PlanRows::HeldBytes() const
{
    std::size_t bytes = 0;
    for (const std::vector<Stored>& block : m_rows)
        bytes += block.capacity() * sizeof(Stored);
    for (const std::string& block : m_bytes)
        bytes += block.capacity();
    for (const std::string& folder : m_folders)
        bytes += sizeof(std::string) + folder.capacity();
    return bytes;
}

std::string WhatHappens(Outcome outcome, std::string_view reason)
{
    switch (outcome) {
    case Outcome::kRenamed:
        return "renamed";
    case Outcome::kKept:
        return reason.empty() ? "keeps its name" : "was kept: " + std::string(reason);
    case Outcome::kAskedNoName:
        return "asks: no name left";
    case Outcome::kAskedTaken:
        return "asks: name taken";
    case Outcome::kFollows:
        return reason.empty() ? "follows its track" : "does not follow its track: " + std::string(reason);
    case Outcome::kPlaylist:
        return "playlist: " + std::string(reason);
    case Outcome::kNotRenamed:
        // kNotRenamed leaves the switch to share the "not renamed" text below with any value the
        // cases do not name.
        break;
    }
    return "not renamed: " + std::string(reason);
}

} // namespace pelrin
