#pragma once
// The user search (template 213): the user types a name, e-mail address or
// login name and may narrow it by country, state or province, city,
// language and, once one of those is given, gender and age range. The
// kernel sends the search; its answers arrive in pieces and fill the
// results child (CSearchResultsDlg) in the lower part, which stays folded
// away until there is something to show. An e-mail address that finds
// nobody is offered to the import dialog's invitation. One object for the
// main window's life: its window is made at the first Show and hidden, not
// destroyed, when closed. GUI thread.
#include <cstdint>
#include <memory>
#include <string>

#include "countries/widgets/CountryComboBox.h"
#include "platform/ui/Controls.h"
#include "ui/contacts/SearchCriteria.h"
#include "ui/contacts/SearchResultsDlg.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/DialogResizer.h"
#include "ui/controls/KCBusyProgressCtrl.h"
#include "ui/controls/MyStatic.h"

namespace Zeq::Ng {

class CHtmlDraw;
class ISearchKernel;
class ISearchOwner;

class CSearchDlg : public CCaptionDialog
{
public:
    static constexpr Platform::UINT IDD = 213;
    static constexpr Platform::UINT kExplanationId = 1350;
    static constexpr Platform::UINT kNameId = 1238;
    static constexpr Platform::UINT kSearchButton = 1047;
    static constexpr Platform::UINT kStopButton = 1541;
    static constexpr Platform::UINT kCountryId = 1239;
    static constexpr Platform::UINT kStateId = 1103;
    static constexpr Platform::UINT kCityId = 1104;
    static constexpr Platform::UINT kLanguageId = 1240;
    static constexpr Platform::UINT kGenderId = 1242;
    static constexpr Platform::UINT kAgeId = 1096;
    static constexpr Platform::UINT kBusyId = 1563;
    static constexpr Platform::UINT kSearchingId = 1564;
    static constexpr Platform::UINT kPlaceholderId = 1354;
    static constexpr Platform::UINT kResultsId = 1353;
    // The kernel's answers: the query id in the high word of wParam, 0 (an
    // answer in the payload) or 1 (the time-out) in the low word.
    static constexpr Platform::UINT kAnswerMsg = Platform::WM_APP;

    // pOwnerWindow (the main window) is the window's parent once made.
    CSearchDlg(ISearchKernel& kernel, ISearchOwner& owner, Platform::CWnd* pOwnerWindow);
    ~CSearchDlg() override;

    // Makes the window on first use, resets it, puts the text (selected)
    // into the name field and shows it.
    void Show(const std::string& sText);
    // Whether it was visible; closes it as its close button does.
    bool CloseIfVisible();
    // The language changed: the first entries, the gender list, the
    // explanation and the template's texts again.
    void Retranslate();

    CSearchResultsDlg& GetResults() { return m_results; }
    // The criteria as the controls hold them.
    TSearchCriteria ReadCriteria() const;
    bool IsCollapsed() const { return m_bCollapsed; }
    bool IsSearching() const { return m_bSearching; }
    uint16_t GetQueryId() const { return m_uiQueryId; }
    const std::string& GetExplanationHtml() const { return m_sExplanation; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    // Enter searches; Escape and the close command hide the window.
    void OnOK() override { OnSearch(); }
    void OnCancel() override { OnClose(); }
    void OnClose();
    void OnDestroy();
    void OnPaint();
    void OnSize(Platform::UINT uiType, int cx, int cy);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    Platform::LRESULT OnGetMinMaxInfo(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnContextMenu(Platform::WPARAM, Platform::LPARAM) { return 0; }
    void OnSearch();
    void OnStopSearch();
    void OnCriteriaChanged();
    Platform::LRESULT OnAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void FillLists();
    void FillFirstEntries();
    void FillGenderList();
    void Reset();
    void SetSearching(bool bSearching);
    void StartBusy();
    void StopBusy();
    void CancelQuery();
    // The window's height from whether the results area is in use.
    void SizeDialog();
    // The client height the window should have now.
    int WantedClientHeight() const;
    void EndOfSearch(const CVoipSignalingMessageV2& answer);
    void AddUser(const CVoipSignalingMessageV2& answer, const CVoipSignalingMessageV2::IEUserInfoV2* pValue);
    int Message(const std::string& sText, Platform::UINT uiType);

    ISearchKernel& m_kernel;
    ISearchOwner& m_owner;
    Platform::CWnd* m_pOwnerWindow;
    std::string m_sName;
    Platform::CEdit m_nameEdit;
    std::string m_sState;
    std::string m_sCity;
    CCountryComboBox m_country;
    Platform::CComboBox m_language;
    Platform::CComboBox m_gender;
    Platform::CComboBox m_age;
    CKCBusyProgressCtrl m_busy {10, 0};
    CMyStatic m_searching;
    CSearchResultsDlg m_results;
    CDialogResizer m_resizer;
    std::unique_ptr<CHtmlDraw> m_pHtml;
    std::string m_sExplanation;
    // The template's client size, and where the results begin.
    Platform::SIZE m_initialClient {};
    int m_iResultsTop = 0;
    uint16_t m_uiQueryId = 0;
    bool m_bCollapsed = true;
    bool m_bSearching = false;
    // More users came than the list holds.
    bool m_bLimitReached = false;
};

} // namespace Zeq::Ng
