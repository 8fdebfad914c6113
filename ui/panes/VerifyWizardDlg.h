#pragma once
// The verify-number wizard's windows: a wizard sheet with the five pages of
// templates 106 and 1139 to 1142. The wizard's own logic (its sheet and
// pages) decides what shows and where the buttons lead; these windows show
// it and hand every button and edit back to it. A page keeps what the
// logic set before its window exists and shows it once it does. GUI thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/kernel/verification/VerifyNumberWizard.h"
#include "platform/ui/PropertySheet.h"

namespace Zeq::Ng {

class CGdiImageCtrl;
class CVerifyWizardDlg;

class CVerifyWizardPageDlg final : public Platform::CPropertyPage, public IWizardPageView
{
public:
    CVerifyWizardPageDlg(Platform::UINT uiTemplateId, CVerifyWizardDlg& wizard);
    ~CVerifyWizardPageDlg() override;

    void ShowControl(int iControl, bool bShow) override;
    void EnableControl(int iControl, bool bEnable) override;
    void SetText(int iControl, const std::string& sText) override;
    std::string GetText(int iControl) override;
    void SetImage(int iControl, int iImage) override;
    int GetSelectedChoice() override;

    bool IsControlShown(int iControl) const;
    // The resource id of the control's image; 0 for none.
    int GetImage(int iControl) const;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool OnCommand(Platform::WPARAM wParam, Platform::LPARAM lParam) override;
    // The wizard's logic moves the pages; the layer's sheet stays put.
    Platform::LRESULT OnWizardNext() override;
    Platform::LRESULT OnWizardBack() override;
    bool OnWizardFinish() override;

private:
    void ApplyImage(int iControl, int iImage);

    CVerifyWizardDlg& m_wizard;
    std::map<int, std::unique_ptr<CGdiImageCtrl>> m_imageControls;
    // What the logic set, for the window to come.
    std::map<int, bool> m_shown;
    std::map<int, bool> m_enabled;
    std::map<int, std::string> m_texts;
    std::map<int, int> m_images;
};

class CVerifyWizardDlg final : public Platform::CPropertySheet, public IVerifyWizardUi, public IWizardSheetView
{
public:
    explicit CVerifyWizardDlg(Platform::CWnd* pParent = nullptr);
    ~CVerifyWizardDlg() override;

    IWizardSheetView& GetSheetView() override { return *this; }
    IWizardPageView& GetPageView(int iDialogId) override;
    void RunModal(CWizardSheet& sheet) override;
    void SetWizardButtons(uint32_t uiFlags) override;
    void ShowPage(int iDialogId) override;

    // The logic of the running wizard; null outside RunModal.
    CWizardSheet* GetLogic() const { return m_pLogic; }
    CVerifyWizardPageDlg& GetPageDlg(int iDialogId);
    uint32_t GetWizardButtons() const { return m_uiButtons; }
    // The wizard that runs now on this thread, if any.
    static CVerifyWizardDlg* GetRunning();

protected:
    bool OnInitDialog() override;

private:
    std::vector<std::unique_ptr<CVerifyWizardPageDlg>> m_pages;
    CWizardSheet* m_pLogic = nullptr;
    uint32_t m_uiButtons = 0;
};

// Runs the wizard for the number in its windows, with the process's timers;
// true when the user finished it.
bool RunVerifyNumberWizardDlg(const std::string& sUserName, int32_t iQevProductNumber, const std::string& sNumber,
    CVoipCommonTypes::ECountry eUserCountry);

} // namespace Zeq::Ng
