#pragma once
// The account-contact page of the add-contact dialog (template 956): a
// search text (e-mail address, login name or full name) and "Search" /
// "Stop Search" in one place. The frame runs the search and shows what it
// finds; the page only starts it and is told when it ends. GUI thread.
#include <string>

#include "platform/ui/Controls.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/XHTMLStatic.h"

namespace Zeq::Ng {

class CAddContactV4Dlg;

class CAddContactPageP2P : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 956;
    static constexpr Platform::UINT kGroupBoxId = 1523;
    static constexpr Platform::UINT kSearchTextId = 1517;
    static constexpr Platform::UINT kExplanationId = 1524;
    static constexpr Platform::UINT kSearchButton = 1367;
    static constexpr Platform::UINT kStopButton = 1541;
    // The frame's word that a search ended (wParam 1 = it failed).
    static constexpr Platform::UINT kSearchFinishedMsg = Platform::WM_APP + 3;
    // Characters the search text takes.
    static constexpr int kSearchTextLimit = 255;

    explicit CAddContactPageP2P(CAddContactV4Dlg& frame);
    ~CAddContactPageP2P() override;

    // The text, selected, in the search field; "Search" shown but disabled.
    void SetSearchText(const std::string& sText);
    void StartSearch();
    void Retranslate();
    void SetExplanation(const std::string& sHtml);
    Platform::CEdit& GetSearchEdit() { return m_edit; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnSearchTextChanged();
    void OnStopSearch();
    Platform::LRESULT OnSearchFinished(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ShowSearchButton(bool bSearch);

    CAddContactV4Dlg& m_frame;
    CXHTMLStatic m_explanation;
    Platform::CEdit m_edit;
    std::string m_sSearchText;
};

} // namespace Zeq::Ng
