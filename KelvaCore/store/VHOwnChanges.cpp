/*
 * Keeps a table, by path, of the latest write or removal recorded, and compares observed changes
 * with it. Writers raise the session count and add records under one mutex; runWhenIdle() holds
 * that same mutex while its callback asks isOwnChange(), which takes no lock itself, and then
 * drops expired records. The callback must not call the locking methods, since the mutex is not
 * recursive.
 */
#include "VHOwnChanges.h"

namespace {
// Records the watcher never matched (a change in a folder it does not watch)
// are dropped after this long.
constexpr qint64 recordLifetimeMs = 10000;
} // namespace

void VHOwnChanges::beginSession()
{
    std::lock_guard guard(m_mutex);
    ++m_sessions;
}

void VHOwnChanges::endSession()
{
    std::lock_guard guard(m_mutex);
    if (m_sessions > 0)
        --m_sessions;
}

void VHOwnChanges::recordWrite(const QString &path)
{
    // Taken before the mutex, so that looking at the file does not hold up other threads. Without
    // a signature, an earlier record of the path stays.
    const std::optional<VHFileSignature> signature = VHFileSignature::of(path);
    std::lock_guard guard(m_mutex);
    if (!m_clock.isValid())
        m_clock.start();
    if (signature)
        m_records.insert(path, {signature, m_clock.elapsed()});
}

void VHOwnChanges::recordRemoval(const QString &path)
{
    std::lock_guard guard(m_mutex);
    if (!m_clock.isValid())
        m_clock.start();
    m_records.insert(path, {std::nullopt, m_clock.elapsed()});
}

bool VHOwnChanges::runWhenIdle(const std::function<void()> &work)
{
    std::lock_guard guard(m_mutex);
    if (m_sessions > 0)
        return false;
    work();
    prune();
    return true;
}

bool VHOwnChanges::isOwnChange(const QString &path, const std::optional<VHFileSignature> &now)
{
    const auto exact = m_records.find(path);
    if (exact != m_records.end() && exact->signature.has_value() == now.has_value()
        && (!now || *exact->signature == *now)) {
        m_records.erase(exact);
        return true;
    }
    if (now)
        return false;
    // A removal is ours when we removed the path itself or a folder above it.
    for (QString above = path; !above.isEmpty();) {
        // A match here is not consumed, since one folder's removal can account for many paths
        // below it; prune() drops it later. For "/p/a/b" the lookups are "/p/a/b", "/p/a" and
        // "/p".
        const auto it = m_records.constFind(above);
        if (it != m_records.constEnd() && !it->signature)
            return true;
        const qsizetype slash = above.lastIndexOf(u'/');
        above = slash > 0 ? above.left(slash) : QString();
    }
    return false;
}

void VHOwnChanges::prune()
{
    if (!m_clock.isValid())
        return;
    const qint64 now = m_clock.elapsed();
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (now - it->when > recordLifetimeMs)
            it = m_records.erase(it);
        else
            ++it;
    }
}
