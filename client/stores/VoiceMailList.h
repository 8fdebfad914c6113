#pragma once
// A play list of voice mails, newest first, with a cursor. The history
// store fills it for a call; the call plays it. Every operation takes the
// framework lock.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

class VoiceMailList
{
public:
    // Keeps the times descending; an equal time goes after the ones there.
    void Insert(uint32_t uiEntryId, uint32_t uiTime, const std::string& sPath);
    int GetCount() const;
    // One step; running off either end leaves the cursor on none (-1) and
    // answers false, so the next move starts again at that end.
    bool MoveNext();
    bool MovePrevious();
    // The cursor must be on an element.
    uint32_t GetCurrentEntryId() const;
    std::string GetCurrentPath() const;

private:
    int m_iCursor = -1;
    std::vector<uint32_t> m_entryIds;
    std::vector<uint32_t> m_times;
    std::vector<std::string> m_paths;
};

} // namespace Zeq::Ng
