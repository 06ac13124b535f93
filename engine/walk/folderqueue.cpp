/*
 * Shares a walk's unwalked folders among its workers: Push adds the subfolders found, Pop hands
 * out the newest and counts the taker busy until its Done, and an empty queue with no busy worker
 * ends every Pop.
 */
#include "engine/walk/folderqueue.h"

namespace pelrin {

bool FolderQueue::Push(std::shared_ptr<DirectoryListing> parent, const char* name,
                       const std::string& dir)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_folders.size() >= kMostWaiting)
            return false;
        std::string path = dir;
        // Joins with exactly one '/': dir "/" and name "a" give "/a", while dir "/x" gives "/x/a".
        if (path.empty() || path.back() != '/')
            path.push_back('/');
        path.append(name);
        m_folders.push_back({std::move(parent), name, std::move(path)});
    }
    m_changed.notify_one();
    return true;
}

void FolderQueue::PushTop(const std::string& top)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.push_back({nullptr, top, top});
}

std::optional<QueuedFolder> FolderQueue::Pop(const JobStop& stop)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue alone does not end the walk, since a busy worker may still push; only with
    // none busy is the tree done.
    m_changed.wait(lock, [&] { return stop.Requested() || !m_folders.empty() || m_busy == 0; });
    if (stop.Requested() || m_folders.empty())
        return std::nullopt;
    QueuedFolder folder = std::move(m_folders.back());
    m_folders.pop_back();
    ++m_busy;
    return folder;
}

void FolderQueue::Done()
{
    bool finished = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_busy;
        finished = m_busy == 0 && m_folders.empty();
    }
    // Only the last finisher wakes them all, so that each waiting worker then returns empty.
    if (finished)
        m_changed.notify_all();
}

void FolderQueue::WakeAll()
{
    // Taken and dropped so that a worker between its look at the stop and its wait is not missed.
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_changed.notify_all();
}

bool FolderQueue::AnyWaiting()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return !m_folders.empty();
}

} // namespace pelrin
