#pragma once

// The interface through which a job records each rename before it makes it. The job's journal
// (engine/journal/journal.h) is one; the job's folder workers share one through a lock of their own.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace pelrin {

// Records each rename before it is made (the job journal). Record returns false when the record
// could not be stored; the job then stops before the rename.
class RenameRecorder {
public:
    virtual ~RenameRecorder() = default;
    virtual bool Record(const std::string& oldPath, const std::string& newPath, dev_t device,
                        ino_t inode) = 0;
    // The rename last recorded was refused by the system: it never happened.
    virtual void Refused() {}
    // The rename last recorded was made.
    virtual void Renamed() {}
    // Where the record written last stands (for RefusedAt); 0 when the recorder can't tell.
    virtual std::uint64_t LastRecordPlace() const { return 0; }
    // The rename recorded at place was refused, records of other folder workers having been
    // written since.
    virtual void RefusedAt(std::uint64_t /*place*/) {}
    // The reason the last record could not be stored; a copy, as another worker may be storing.
    virtual std::string Error() const = 0;
};

} // namespace pelrin
