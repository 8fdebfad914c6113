#pragma once
// The chat history viewer: one contact's history file shown through the
// style sheet it names, as a table in a read-only view, with Refresh and
// Delete History above it. The main window creates it once, hidden, and
// only shows and hides it from then on. The file is read and transformed on
// a thread of its own while the view says it is loading; the frame's
// methods are for the UI thread only.
#include <cstdint>
#include <string>

#include "platform/Thread.h"
#include "platform/ui/Controls.h"
#include "platform/ui/HtmlTextView.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

inline constexpr Platform::UINT ID_CHATHISTORY_REFRESH = 33117;
inline constexpr Platform::UINT ID_CHATHISTORY_DELETE = 33116;

// The viewer shows at most this much of a file: a bigger one shows its
// newest messages, with a note that says so.
inline constexpr size_t kMaxChatHistoryShownBytes = static_cast<size_t>(4) << 20;

// The history file at sPath as HTML through the style sheet its
// xml-stylesheet instruction names in the same folder. False with sError
// when the file cannot be read, is too big and not laid out as the writer
// lays it out, names no style sheet there, or the transform fails. Any
// thread.
bool RenderChatHistoryFile(const std::string& sPath, std::string& sHtml, std::string& sError,
    size_t uiMaxBytes = kMaxChatHistoryShownBytes);

class CChatHistoryFrame : public Platform::CWnd
{
public:
    // Hidden, 750 x 500 at 0,0, owned by nobody; the first showing without
    // a kept place centres it on the screen.
    bool CreateFrame();

    void ShowHistory(const std::string& sContact);
    void Refresh();
    // Button texts and caption in the current language.
    void Retranslate();
    // The style sheet into the signed-in user's folder (see
    // WriteChatHistoryStyleSheet); true when written.
    bool WriteStyleSheet(bool bForce);
    const std::string& GetContact() const { return m_sContact; }

    // The window's size is kept under this name now, not in these values.
    static void DropOldSizeValues();
    // Whether a file is being read and transformed now (tests).
    bool IsLoading() const { return m_bRendering; }
    ~CChatHistoryFrame() override;

protected:
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    void OnClose();
    Platform::LRESULT OnShowWindowMessage(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnRefresh() { Refresh(); }
    void OnDeleteHistory();
    Platform::LRESULT OnRendered(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    bool GetContactFilePath(std::string& sPath) const;
    void SetCaption();
    // One file at a time: a request made while one is rendered starts when
    // that one ends, and only the latest request's page is shown.
    void StartRender();

    Platform::CButton m_refresh;
    Platform::CButton m_delete;
    // The view's host below the buttons.
    Platform::CWnd m_pane;
    Platform::CHtmlTextView m_view;
    std::string m_sContact;
    std::string m_sRenderPath;
    uint32_t m_uiRequest = 0;
    bool m_bRendering = false;
    Platform::CThread m_renderer;
};

} // namespace Zeq::Ng
