#pragma once
// A mixer built by a test: lines and controls with values, kept while the
// handles opened on it come and go, every call counted, a control's calls
// made to fail on request.
#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/Mixer.h"

namespace Zeq::Testing::Audio {

using namespace Zeq::Platform::Audio;

class CFixtureMixer : public std::enable_shared_from_this<CFixtureMixer>
{
public:
    // A destination when uiDestination is 0, else one of its sources.
    uint32_t AddLine(EMixerLineType eType, const std::string& sName, uint32_t uiDestination = 0);
    uint32_t AddControl(uint32_t uiLine, EMixerControlType eType, const std::string& sName, uint32_t uiValue = 0,
        std::vector<TMixerItem> items = {});

    uint32_t Value(uint32_t uiControl) const;
    void SetValueDirectly(uint32_t uiControl, uint32_t uiValue);
    std::vector<bool> Selection(uint32_t uiControl) const;
    void SelectDirectly(uint32_t uiControl, size_t nItem);
    void FailControl(uint32_t uiControl, int iCode);
    // Operations called through handles since the start.
    int Calls() const;
    int OpenHandles() const;

    std::unique_ptr<IMixer> Open();

private:
    friend class CFixtureMixerHandle;
    mutable std::mutex m_mutex;
    std::map<uint32_t, TMixerLine> m_lines;
    std::map<uint32_t, uint32_t> m_controlLine;
    std::map<uint32_t, TMixerControl> m_controls;
    std::map<uint32_t, uint32_t> m_values;
    std::map<uint32_t, std::vector<bool>> m_selections;
    std::map<uint32_t, int> m_failures;
    int m_iCalls = 0;
    int m_iHandles = 0;
    uint32_t m_uiNextId = 1;
};

} // namespace Zeq::Testing::Audio
