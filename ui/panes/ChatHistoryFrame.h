#pragma once
// The chat history viewer: one contact's history file shown through the
// style sheet it names, as a table in a read-only view, with Refresh and
// Delete History above it. The main window creates it once, hidden, and
// only shows and hides it from then on. UI thread only.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/HtmlTextView.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

inline constexpr Platform::UINT ID_CHATHISTORY_REFRESH = 33117;
inline constexpr Platform::UINT ID_CHATHISTORY_DELETE = 33116;

// The history file at sPath as HTML through the style sheet its
// xml-stylesheet instruction names in the same folder. False with sError
// when the file cannot be read or is too big, names no style sheet there,
// or the transform fails.
bool RenderChatHistoryFile(const std::string& sPath, std::string& sHtml, std::string& sError);

class CChatHistoryFrame : public Platform::CWnd
{
public:
    // Hidden, 750 x 500 at 0,0, owned by nobody.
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

protected:
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    void OnClose();
    Platform::LRESULT OnShowWindowMessage(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnRefresh() { Refresh(); }
    void OnDeleteHistory();
    DECLARE_MESSAGE_MAP()

private:
    bool GetContactFilePath(std::string& sPath) const;
    void SetCaption();

    Platform::CButton m_refresh;
    Platform::CButton m_delete;
    // The view's host below the buttons.
    Platform::CWnd m_pane;
    Platform::CHtmlTextView m_view;
    std::string m_sContact;
};

} // namespace Zeq::Ng
