#pragma once
// For tests: a main window that records the operations called on it, in
// order, as text ("SetResizable(false)", "ShowPane(0)",
// "SetClientAreaSize(300, 200)").
#include <string>
#include <vector>

#include "desktop/MainWindow.h"

namespace Zeq::Ng {

class CRecordingMainWindow : public IMainWindow
{
public:
    void SetResizable(bool bResizable) override { Add("SetResizable", bResizable); }
    void ShowMenuBar(bool bShow) override { Add("ShowMenuBar", bShow); }
    void ShowMainView(bool bShow) override { Add("ShowMainView", bShow); }
    void HideBanner() override { calls.push_back("HideBanner"); }
    void ShowPane(int iPaneId) override { calls.push_back("ShowPane(" + std::to_string(iPaneId) + ")"); }
    void SetClientAreaSize(int iWidth, int iHeight) override
    {
        calls.push_back("SetClientAreaSize(" + std::to_string(iWidth) + ", " + std::to_string(iHeight) + ")");
    }
    void GetDesignClientSize(int& iWidth, int& iHeight) const override
    {
        iWidth = iDesignWidth;
        iHeight = iDesignHeight;
    }

    std::vector<std::string> calls;
    int iDesignWidth = 435;
    int iDesignHeight = 560;

private:
    void Add(const char* pszName, bool bValue)
    {
        calls.push_back(std::string(pszName) + (bValue ? "(true)" : "(false)"));
    }
};

} // namespace Zeq::Ng
