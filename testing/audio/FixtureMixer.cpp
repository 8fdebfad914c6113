/*
 * Lets a test set up mixer lines and controls, and hands out IMixer handles that work on that one
 * shared set. Open makes a handle holding a shared_ptr to the fixture, so a value written through
 * one handle is there for the next handle and for the test's own accessors. The IMixer operations
 * count themselves in m_iCalls, while the test's accessors do not. Both sides take the fixture's
 * m_mutex, so they can be used from different threads.
 */
#include "testing/audio/FixtureMixer.h"

#include <cerrno>

namespace Zeq::Testing::Audio {

class CFixtureMixerHandle final : public IMixer
{
public:
    explicit CFixtureMixerHandle(std::shared_ptr<CFixtureMixer> pMixer)
        : m_p(std::move(pMixer))
    {
        const std::lock_guard lock(m_p->m_mutex);
        ++m_p->m_iHandles;
    }
    ~CFixtureMixerHandle() override
    {
        const std::lock_guard lock(m_p->m_mutex);
        --m_p->m_iHandles;
    }

    int GetDestination(EMixerLineType eType, TMixerLine& line) override
    {
        const std::lock_guard lock(m_p->m_mutex);
        ++m_p->m_iCalls;
        // The map runs in id order, so of several lines of one type the one added first is
        // returned. Types other than Speakers and Recording get -ENOENT even if such a line
        // exists.
        for (const auto& [uiId, l] : m_p->m_lines) {
            if (l.eType == eType && (eType == EMixerLineType::Speakers || eType == EMixerLineType::Recording)) {
                line = l;
                return 0;
            }
        }
        return -ENOENT;
    }

    int GetLine(uint32_t uiLineId, TMixerLine& line) override
    {
        const std::lock_guard lock(m_p->m_mutex);
        ++m_p->m_iCalls;
        const auto it = m_p->m_lines.find(uiLineId);
        if (it == m_p->m_lines.end())
            return -ENOENT;
        line = it->second;
        return 0;
    }

    int GetControls(uint32_t uiLineId, std::vector<TMixerControl>& controls) override
    {
        const std::lock_guard lock(m_p->m_mutex);
        ++m_p->m_iCalls;
        // An unknown line, or one without controls, gives an empty list and 0, not an error.
        controls.clear();
        for (const auto& [uiId, uiLine] : m_p->m_controlLine) {
            if (uiLine == uiLineId)
                controls.push_back(m_p->m_controls[uiId]);
        }
        return 0;
    }

    int GetValue(uint32_t uiControlId, uint32_t& uiValue) override
    {
        const std::lock_guard lock(m_p->m_mutex);
        if (const int i = Check(uiControlId))
            return i;
        uiValue = m_p->m_values[uiControlId];
        return 0;
    }

    int SetValue(uint32_t uiControlId, uint32_t uiValue) override
    {
        const std::lock_guard lock(m_p->m_mutex);
        if (const int i = Check(uiControlId))
            return i;
        m_p->m_values[uiControlId] = uiValue;
        return 0;
    }

    int GetSelection(uint32_t uiControlId, std::vector<bool>& selected) override
    {
        const std::lock_guard lock(m_p->m_mutex);
        if (const int i = Check(uiControlId))
            return i;
        selected = m_p->m_selections[uiControlId];
        return 0;
    }

    int SetSelection(uint32_t uiControlId, const std::vector<bool>& selected) override
    {
        const std::lock_guard lock(m_p->m_mutex);
        if (const int i = Check(uiControlId))
            return i;
        m_p->m_selections[uiControlId] = selected;
        return 0;
    }

private:
    // Counts the call and decides whether it may go on: 0, -ENOENT for an unknown control, or the
    // code set by FailControl. The caller holds m_mutex. The value and selection operations run it
    // first, so a call made to fail leaves the stored state as it was.
    int Check(uint32_t uiControlId)
    {
        ++m_p->m_iCalls;
        if (!m_p->m_controls.count(uiControlId))
            return -ENOENT;
        const auto it = m_p->m_failures.find(uiControlId);
        return it == m_p->m_failures.end() ? 0 : it->second;
    }

    std::shared_ptr<CFixtureMixer> m_p;
};

uint32_t CFixtureMixer::AddLine(EMixerLineType eType, const std::string& sName, uint32_t uiDestination)
{
    const std::lock_guard lock(m_mutex);
    // Lines and controls draw from one counter that starts at 1, which leaves 0 free to mean no
    // destination.
    const uint32_t uiId = m_uiNextId++;
    m_lines[uiId] = TMixerLine { uiId, eType, sName, {} };
    if (uiDestination)
        m_lines[uiDestination].sources.push_back(uiId);
    return uiId;
}

uint32_t CFixtureMixer::AddControl(
    uint32_t uiLine, EMixerControlType eType, const std::string& sName, uint32_t uiValue, std::vector<TMixerItem> items)
{
    const std::lock_guard lock(m_mutex);
    const uint32_t uiId = m_uiNextId++;
    m_controlLine[uiId] = uiLine;
    // Sized before items is moved from below; afterwards its size could no longer be relied on.
    m_selections[uiId].assign(items.size(), false);
    m_controls[uiId] = TMixerControl { uiId, eType, sName, std::move(items) };
    m_values[uiId] = uiValue;
    return uiId;
}

uint32_t CFixtureMixer::Value(uint32_t uiControl) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_values.find(uiControl);
    return it == m_values.end() ? 0 : it->second;
}

void CFixtureMixer::SetValueDirectly(uint32_t uiControl, uint32_t uiValue)
{
    const std::lock_guard lock(m_mutex);
    m_values[uiControl] = uiValue;
}

std::vector<bool> CFixtureMixer::Selection(uint32_t uiControl) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_selections.find(uiControl);
    return it == m_selections.end() ? std::vector<bool> {} : it->second;
}

void CFixtureMixer::SelectDirectly(uint32_t uiControl, size_t nItem)
{
    const std::lock_guard lock(m_mutex);
    auto& v = m_selections[uiControl];
    // The item nItem ends up as the one selected: with three items, 1 gives false, true, false. An
    // index past the end, such as 5, clears them.
    for (size_t n = 0; n < v.size(); ++n)
        v[n] = n == nItem;
}

void CFixtureMixer::FailControl(uint32_t uiControl, int iCode)
{
    const std::lock_guard lock(m_mutex);
    if (iCode)
        m_failures[uiControl] = iCode;
    else
        m_failures.erase(uiControl);
}

int CFixtureMixer::Calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_iCalls;
}

int CFixtureMixer::OpenHandles() const
{
    const std::lock_guard lock(m_mutex);
    return m_iHandles;
}

std::unique_ptr<IMixer> CFixtureMixer::Open()
{
    // shared_from_this needs the fixture to be owned by a shared_ptr already.
    return std::make_unique<CFixtureMixerHandle>(shared_from_this());
}

} // namespace Zeq::Testing::Audio
