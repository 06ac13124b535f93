#pragma once

// A journal that another program cut or shrank while its job ran: what is left of it is counted,
// and the count of renames whose records went with the cut part is appended (`lost COUNT`), so
// that the undo can say how many of the job's renames it cannot take back.

#include <cstdint>
#include <functional>
#include <string>

namespace pelrin {

// fd is the job's journal, path its name, header the lines the job began it with; madeFrom(n)
// gives the renames made (recorded and not refused) among the job's records from the n-th on
// (numbered from 0), as the job knows them. When path still names fd's file and what is left of
// it begins as the job wrote it, the file is cut after its last whole line (or its header is
// written again where the cut took part of it) and `lost N` is appended and flushed to the disk, N
// being the renames made whose records it no longer holds. Nothing is written when none was lost.
// Reads the file in blocks, so it costs the same memory at any length. False when the file is
// not the job's any more, or could not be read or written.
bool NoteLostRenames(int fd, const std::string& path, const std::string& header,
                     const std::function<std::uint64_t(std::uint64_t)>& madeFrom);

} // namespace pelrin
