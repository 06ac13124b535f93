#pragma once

// WalkProgress: how far a walk has got, for a face that shows a bar. The walk bumps it from
// whichever thread walks (the job's own, or each folder worker); the face reads it on its own
// clock. The counts are for showing only, so every access is relaxed: a reading may lag the walk
// by the files a worker has not yet handed in, never run ahead of it.

#include <atomic>

namespace pelrin {

struct WalkProgress {
    // Folders met (the top folder, and each folder a listing gave), and folders walked to their end
    // (or found unreadable). Done never passes seen: a folder is seen before it is walked.
    std::atomic<int> foldersSeen{0};
    std::atomic<int> foldersDone{0};
    // Files of the selected types examined (JobState::nexamined of every walker), handed in every
    // kExaminedBatch files and at the end of each folder.
    std::atomic<int> filesExamined{0};

    static constexpr int kExaminedBatch = 32;
};

} // namespace pelrin
