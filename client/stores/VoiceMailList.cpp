/*
 * Keeps three parallel lists, where one index means one voice mail, and a cursor that steps
 * through them. Insert must put all three values at the same index. It does not move the cursor,
 * which is an index and may then stand on another entry.
 */
#include "client/stores/VoiceMailList.h"

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

using Synchronization::CFrameworkLock;

void VoiceMailList::Insert(uint32_t uiEntryId, uint32_t uiTime, const std::string& sPath)
{
    CFrameworkLock lock;
    size_t uiAt = m_times.size();
    for (size_t i = 0; i < m_times.size(); ++i) {
        // After the last entry 0 stands in for the next time. With times 30 and 20, a new 25 goes
        // to index 1, and a second 20 to index 2.
        const uint32_t uiNext = i + 1 < m_times.size() ? m_times[i + 1] : 0;
        if (uiTime > m_times[i]) {
            uiAt = i;
            break;
        }
        if (uiTime > uiNext) {
            uiAt = i + 1;
            break;
        }
    }
    m_entryIds.insert(m_entryIds.begin() + static_cast<ptrdiff_t>(uiAt), uiEntryId);
    m_times.insert(m_times.begin() + static_cast<ptrdiff_t>(uiAt), uiTime);
    m_paths.insert(m_paths.begin() + static_cast<ptrdiff_t>(uiAt), sPath);
}

int VoiceMailList::GetCount() const
{
    CFrameworkLock lock;
    return static_cast<int>(m_times.size());
}

bool VoiceMailList::MoveNext()
{
    CFrameworkLock lock;
    ++m_iCursor;
    if (m_iCursor < static_cast<int>(m_times.size()))
        return true;
    m_iCursor = -1;
    return false;
}

bool VoiceMailList::MovePrevious()
{
    CFrameworkLock lock;
    // From none the cursor starts one past the end, so the step below lands on the last entry, or
    // on -1 in an empty list.
    if (m_iCursor == -1)
        m_iCursor = static_cast<int>(m_times.size());
    --m_iCursor;
    if (m_iCursor >= 0)
        return true;
    m_iCursor = -1;
    return false;
}

uint32_t VoiceMailList::GetCurrentEntryId() const
{
    CFrameworkLock lock;
    return m_iCursor >= 0 ? m_entryIds[static_cast<size_t>(m_iCursor)] : 0;
}

std::string VoiceMailList::GetCurrentPath() const
{
    CFrameworkLock lock;
    return m_iCursor >= 0 ? m_paths[static_cast<size_t>(m_iCursor)] : std::string();
}

} // namespace Zeq::Ng
