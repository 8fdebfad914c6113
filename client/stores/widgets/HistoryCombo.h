#pragma once
// A combo box that keeps the ten most recent texts (log-on names, dialled
// numbers) in the application profile under a section and a value prefix
// its owner chooses. Delete in the open list removes the highlighted entry;
// moving the pointer over the open list selects the entry under it. GUI
// thread.
#include <string>

#include "client/stores/controls/AppProfileStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "platform/ui/Controls.h"

namespace Zeq::Ng {

class CHistoryCombo : public Platform::CComboBox
{
public:
    // The application profile, or another store (tests).
    CHistoryCombo();
    explicit CHistoryCombo(IProfileStore& profile);

    void LoadHistory(const std::string& sSection, const std::string& sPrefix);
    void SaveHistory() { m_model.SaveHistory(); }
    // Empties the list and forgets whose history it was.
    void ForgetHistory();
    void AddToHistory(const std::string& sText);
    void RemoveFromHistory(const std::string& sText);
    int FindEntry(const std::string& sText) const { return m_model.FindEntry(sText); }
    std::string GetFirstEntry() const { return m_model.GetFirstEntry(); }

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    DECLARE_MESSAGE_MAP()

private:
    CAppProfileStore m_appProfile;
    CHistoryComboModel m_model;
};

} // namespace Zeq::Ng
