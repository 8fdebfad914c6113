#pragma once
// The framework's splash window: a title, a growing list of status lines
// from the start-up code and two buttons that show the log and the trace
// file. Other threads reach it only through SetTitle, AddLine and
// AppendToLine, which hand copies of the texts to the window's thread;
// before the window exists they change the texts directly. Close ends it
// after two seconds.
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private {

class CSplashWnd : public Platform::CWnd
{
public:
    static constexpr Platform::UINT kShowLogfile = 1000;
    static constexpr Platform::UINT kShowTracefile = 1001;
    static constexpr Platform::UINT kCancel = 1002;
    static constexpr Platform::UINT kCloseTimer = 1;
    static constexpr Platform::UINT kCloseDelayMs = 2000;

    static CSplashWnd& GetInstance();

    // GUI thread: makes the window, or brings an existing one forward.
    bool Create(Platform::CWnd* pParent);
    // Any thread: the window exists.
    bool IsReady() const;
    void Close();
    void SetTitle(const std::string& sText);
    void AddLine(const std::string& sText);
    void AppendToLine(const std::string& sText);
    void EnableFileButtons();

    std::string GetTitle() const;
    std::vector<std::string> GetLines() const;

protected:
    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiId);
    void OnClose();
    void OnDestroy();
    Platform::LRESULT OnAppendTitle(Platform::WPARAM, Platform::LPARAM);
    Platform::LRESULT OnAddLine(Platform::WPARAM, Platform::LPARAM);
    Platform::LRESULT OnAppendLine(Platform::WPARAM, Platform::LPARAM);
    Platform::LRESULT OnEnableButtons(Platform::WPARAM, Platform::LPARAM);
    void OnShowLogfile();
    void OnShowTracefile();
    void OnCancel();
    DECLARE_MESSAGE_MAP()

private:
    CSplashWnd() = default;
    // The text the message carried.
    std::string TakeText();
    // Sends a copy of the text to the window; false when there is none.
    bool SendText(Platform::UINT uiMsg, const std::string& sText);

    mutable std::mutex m_mutex;
    Platform::HWND m_hReady = Platform::kNoWindow;
    std::string m_sTitle;
    std::vector<std::string> m_lines;
    bool m_bClosingBlocked = false;
    Platform::CFont m_font;
    Platform::CFont m_largeFont;
    Platform::CButton m_buttons[3];
};

} // namespace Zeq::Ng::Gui::_Internal::SplashScreen::_Private
