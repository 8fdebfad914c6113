#pragma once
// Wizards: a sheet that shows one page at a time above a row of Back,
// Next or Finish, and Cancel. Pages are child dialogs from their own
// templates; the sheet takes the size of the largest and, while a page
// is active, its caption. Pages steer the sheet through the answers of
// their virtual operations and through PSM_SETWIZBUTTONS. The layer
// builds no tabbed sheets: the program shows none. Free of any toolkit;
// GUI thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace Zeq::Platform {

inline constexpr UINT ID_WIZBACK = 12323;
inline constexpr UINT ID_WIZNEXT = 12324;
inline constexpr UINT ID_WIZFINISH = 12325;

// lParam: the PSWIZB_ flags. Posted, so a page may send it while it is
// being activated.
inline constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
inline constexpr LPARAM PSWIZB_BACK = 0x1;
inline constexpr LPARAM PSWIZB_NEXT = 0x2;
// Finish takes Next's place, enabled or disabled.
inline constexpr LPARAM PSWIZB_FINISH = 0x4;
inline constexpr LPARAM PSWIZB_DISABLEDFINISH = 0x8;

class CPropertySheet;

class CPropertyPage : public CDialog
{
public:
    explicit CPropertyPage(UINT uiTemplateId);

    // Asked before the page shows; false passes over it in the direction
    // of travel. The base accepts.
    virtual bool OnSetActive();
    // Asked before another page shows; false keeps this one. The base
    // takes the data from the controls.
    virtual bool OnKillActive();
    // Back and Next: 0 goes one page on, -1 stays, another value names the
    // template id of the page to go to. The base answers 0.
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    // True ends the wizard with ID_WIZFINISH. The base answers true.
    virtual bool OnWizardFinish();

    // The sheet the page was added to; nullptr before.
    CPropertySheet* GetSheet() const { return m_pSheet; }

protected:
    // Enter and Escape belong to the sheet.
    void OnOK() override { }
    void OnCancel() override { }
    bool PreTranslateMessage(MSG* pMsg) override;
    // The template made a child without its own frame.
    const TDialogTemplate* FindTemplate(UINT uiTemplateId) const override;

private:
    friend class CPropertySheet;
    CPropertySheet* m_pSheet = nullptr;
    mutable TDialogTemplate m_childTemplate {};
};

class CPropertySheet : public CDialog
{
public:
    // Sizes of the frame in dialog units.
    static constexpr int kMargin = 7;
    static constexpr int kButtonWidth = 50;
    static constexpr int kButtonHeight = 14;

    explicit CPropertySheet(std::string_view sCaption = {}, CWnd* pParentWnd = nullptr, UINT uiSelectPage = 0);

    // The pages stay the caller's; their windows go with the sheet's.
    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int iPage) const;
    CPropertyPage* GetActivePage() const { return GetPage(m_iActive); }
    // -1 while no page is active.
    int GetActiveIndex() const { return m_iActive; }
    // Leaves the active page and goes to this one or, when it refuses, on
    // in the same direction; false when nothing changed.
    bool SetActivePage(int iPage);
    void SetWizardButtons(LPARAM flags);

    // ID_WIZFINISH, IDCANCEL, or -1 without pages.
    INT_PTR DoModal() override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    const TDialogTemplate* FindTemplate(UINT uiTemplateId) const override;
    LRESULT OnSetWizButtons(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Back();
    void Next();
    void Finish();
    // The page that accepts activation from iFrom on in the direction
    // iStep; -1 when none does. Shows it, hides the one before.
    bool Activate(int iFrom, int iStep);
    int IndexOfTemplate(UINT uiTemplateId) const;

    std::string m_sCaption;
    UINT m_uiStartPage;
    std::vector<CPropertyPage*> m_pages;
    int m_iActive = -1;
    TDialogTemplate m_template {};
    // In pixels.
    RECT m_pageArea {};
    std::vector<TDialogItemTemplate> m_items;
};

} // namespace Zeq::Platform
