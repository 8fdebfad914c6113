#pragma once
// The tips of the start pane, shown one at a time, with a read flag per tip
// and per logged-on user in the registry: under "<user>\Tips\Read" a DWORD
// named by the tip id in decimal that holds the id itself. GUI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng {

// Where the tips learn the logged-on user's name: the kernel's unless a
// test installs another (an empty one restores the kernel's).
using TTipUserNameSource = std::function<std::string()>;
void SetTipUserNameSource(TTipUserNameSource source);

class CTip
{
public:
    // Reads the read flag of the logged-on user.
    CTip(uint32_t uiTipId, std::string sTip);

    uint32_t GetId() const { return m_nTipId; }
    const std::string& GetText() const { return m_strTip; }
    bool IsRead() const { return m_bRead; }
    // Read from now on; with bPersist also on later runs for the same user.
    void SetRead(bool bPersist);

    // "<user>\Tips\Read"; empty when the user's name cannot be part of a key
    // path (none, or holding a path separator): the flags then stay in
    // memory.
    static std::string GetRegistrySection();

private:
    uint32_t m_nTipId;
    std::string m_strTip;
    bool m_bRead = false;
};

// The tips in the order added; owns them.
class CTipList
{
public:
    void Add(uint32_t uiTipId, const std::string& sTip);
    // The first tip of that id; nullptr for none.
    CTip* Find(uint32_t uiTipId) const;
    CTip* FirstUnread() const;
    void MarkRead(uint32_t uiTipId, bool bPersist);
    void RemoveAll() { m_tips.clear(); }
    size_t GetSize() const { return m_tips.size(); }

private:
    std::vector<std::unique_ptr<CTip>> m_tips;
};

// The process-wide list, made on first use.
CTipList& GetTipList();

} // namespace Zeq::Ng
