#pragma once
// For tests: a visible pane that holds the controls under test, with the
// shell opener recording what the controls open, and a pane that keeps the
// clicks a link sends it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Wnd.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng::Testing {

// Keeps the wParam and lParam of every message uiClicked (a link's click).
template <Platform::UINT uiClicked>
class CClickRecordingPane : public Platform::CWnd
{
public:
    std::vector<std::pair<Platform::WPARAM, Platform::LPARAM>> m_clicks;

protected:
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override
    {
        if (uiMsg != uiClicked)
            return Platform::CWnd::WindowProc(uiMsg, wParam, lParam);
        m_clicks.emplace_back(wParam, lParam);
        return 0;
    }
};

template <class TPane = Platform::CWnd>
class CPaneTest : public ::testing::Test
{
protected:
    // The pane at its place on the screen; from then on what the controls
    // open goes to m_opened.
    void CreatePane(const Platform::RECT& place)
    {
        SetShellOpener([this](const std::string& sTarget, std::string&) {
            m_opened.push_back(sTarget);
            return true;
        });
        ASSERT_TRUE(m_pane.CreateEx(0, "ZdTestPane", "", Platform::WS_VISIBLE, place, nullptr, 0));
    }
    void TearDown() override
    {
        SetShellOpener(nullptr);
        m_pane.DestroyWindow();
        Platform::PumpUntilIdle();
    }

    TPane m_pane;
    std::vector<std::string> m_opened;
};

} // namespace Zeq::Ng::Testing
