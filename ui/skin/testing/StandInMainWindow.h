#pragma once
// A stand-in of the program's main window for tests and the demo: the
// skinned main dialog with its seven panes, every id of the built-in skin
// registered as the application's windows will, the built-in skin loaded
// and placed. Kinds whose classes other parts of the program bring are
// bound to plain windows of the layer until those exist. GUI thread.
#include <memory>
#include <string>
#include <vector>

#include "ui/skin/SkinDialog.h"

namespace Zeq::Ng {

class CStandInMainWindow
{
public:
    static constexpr Platform::UINT kMainTemplate = 64000;

    CStandInMainWindow();
    ~CStandInMainWindow();
    CStandInMainWindow(const CStandInMainWindow&) = delete;
    CStandInMainWindow& operator=(const CStandInMainWindow&) = delete;

    // Installs its dialog templates (the program's tables go), makes the
    // windows, registers the ids, applies and places the built-in skin and
    // shows the start pane. False when any step fails.
    bool Create();
    // Shows one pane by its view id and hides the others.
    void ShowPane(const std::string& sViewId);
    CSkinDialog& Main() { return *m_pMain; }
    CSkinDialog* Pane(const std::string& sViewId);

private:
    struct TPane;
    std::unique_ptr<CSkinDialog> m_pMain;
    std::vector<std::unique_ptr<TPane>> m_panes;
    // Owners' objects of the text and html kinds.
    std::vector<std::unique_ptr<Platform::CWnd>> m_attached;
    // The kinds it gave stand-in classes, taken back when it goes.
    std::vector<int32_t> m_standInKinds;
};

} // namespace Zeq::Ng
