#pragma once
// "Customize your profile": the signed-in user's own profile record, the
// account's phone numbers with the caller-ID choice, and the own display
// picture. The caller sets the values, runs DoModal and reads them back on
// IDOK. The phone rows show the process-wide CPhoneInfoList; numbers are
// verified (the wizard), deleted (a user-server request) and added
// (CDialogAddPhonenumber) from here. UI thread; the servers' answers come on
// framework threads and are handed to the dialog's own thread.
#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "client/kernel/verification/VerificationTasks.h"
#include "client/stores/Contact.h"
#include "countries/VoipCommonTypes.h"
#include "countries/widgets/CountryComboBox.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/StaticAdvanced.h"
#include "ui/dialogs/PhoneNumberRequests.h"

namespace Zeq::Ng {

// What the editor asks of the program: the account, the kernel, the
// settings and the main window's wizard and picture chooser. UI thread,
// unless said otherwise.
class IEditProfileHost
{
public:
    virtual ~IEditProfileHost() = default;
    virtual bool IsLoggedOn() = 0;
    // The web configuration lets the user choose a number as caller ID.
    virtual bool GetAllowCustomCallerId() = 0;
    // With the framework lock held; as Task::Verification::StartGetVerifiedNumbers.
    virtual bool StartGetVerifiedNumbers(
        const std::string& sUserName, Task::Verification::IGetVerifiedNumbers* pListener, ICancelable*& pTask)
        = 0;
    // The verify-number wizard; true when the user finished it.
    virtual bool RunVerifyNumberWizard(const std::string& sUserName, const std::string& sNumber) = 0;
    // The display-picture chooser preset with sCurrent; true with the chosen
    // picture's name (a PNG in the own pictures' folder).
    virtual bool ChooseDisplayPicture(const std::string& sCurrent, std::string& sName) = 0;
    // The own pictures' folder of the user, made when missing; empty when
    // the user has no data folder.
    virtual std::string GetOwnPictureFolder(const std::string& sUserName) = 0;
    virtual std::string GetMyDisplayPicture() = 0;
    // Stores and saves the setting and tells the open windows.
    virtual void SetMyDisplayPicture(const std::string& sName) = 0;
    virtual void SendDisplayPictureChecksum(int32_t iChecksum) = 0;
    virtual std::string GetCallerIdForCalls() = 0;
    // Stores and saves the caller ID for calls, and for SMS too when asked.
    virtual void SetCallerId(const std::string& sCallerId, bool bForSms) = 0;
    // The provider's page on VoIP-in numbers.
    virtual void OpenVoipInInformation() = 0;
};

class CEditProfileDlg : public CCaptionDialog,
                        private Task::Verification::IGetVerifiedNumbers,
                        private IDeletePhoneNumber
{
public:
    static constexpr Platform::UINT IDD = 219;
    static constexpr Platform::UINT kUserNameId = 1019;
    static constexpr Platform::UINT kEmailId = 1101;
    static constexpr Platform::UINT kCountryId = 1239;
    static constexpr Platform::UINT kLanguageId = 1240;
    static constexpr Platform::UINT kGenderId = 1242;
    static constexpr Platform::UINT kDayId = 1587;
    static constexpr Platform::UINT kMonthId = 1590;
    static constexpr Platform::UINT kYearId = 1589;
    static constexpr Platform::UINT kPictureId = 1287;
    static constexpr Platform::UINT kPictureCaptionId = 32884;
    static constexpr Platform::UINT kChangePictureId = 32876;
    static constexpr Platform::UINT kInfoIconId = 1594;
    static constexpr Platform::UINT kExplanationId = 1549;
    static constexpr Platform::UINT kFirstRadioId = 1808;
    static constexpr Platform::UINT kFirstTypeId = 1819;
    static constexpr Platform::UINT kFirstNumberId = 1825;
    static constexpr Platform::UINT kFirstStatusTextId = 1832;
    static constexpr Platform::UINT kFirstVerifyId = 1840;
    static constexpr Platform::UINT kFirstButtonId = 1846;
    static constexpr Platform::UINT kFirstImageId = 1853;
    static constexpr std::array<Platform::UINT, 7> kAddLabelIds {1864, 1838, 1839, 1860, 1861, 1862, 1863};
    static constexpr Platform::UINT kFirstHeaderId = 1815;
    static constexpr int kRows = 7;
    static constexpr Platform::UINT kRefreshMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT kDeleteFailedMsg = Platform::WM_APP + 2;
    static constexpr Platform::UINT kChangePictureMsg = Platform::WM_APP;
    static constexpr uint64_t kMaxPictureBytes = 51200;
    // Longer numbers are cut in their row; the tool tip shows them whole.
    static constexpr size_t kShownNumberLength = 13;
    // Status image kinds: their tool tips and clicks.
    enum EImageKind { kNoImage, kVoipInInfo, kCallerIdInfo, kVerifiedImage, kNotVerifiedImage };

    explicit CEditProfileDlg(Platform::CWnd* pParent, IEditProfileHost& host,
        IPhoneNumberRequests& requests = GetPhoneNumberRequests());
    ~CEditProfileDlg() override;

    // The add dialog the add button opens; tests script it.
    class IAddNumberRunner
    {
    public:
        virtual ~IAddNumberRunner() = default;
        // IDOK with the added number in sResult.
        virtual Platform::INT_PTR Run(Platform::CWnd* pParent, CVoipCommonTypes::ECountry eCountry,
            std::string& sResult)
            = 0;
    };
    void SetAddNumberRunner(IAddNumberRunner* pRunner) { m_pAddRunner = pRunner; }

    // The editor open now on this thread, if any: the main window tells it
    // of a new own profile (kRefreshMsg).
    static CEditProfileDlg* GetRunning();
    // The rows as they show: the number, " [verify]" while unverified,
    // " (x)" for the chosen caller ID, "+" for the add button; joined by " | ".
    std::string DescribeRows() const;

    bool IsBusy() const;
    bool IsWaitingForVerifiedNumbers() const;
    EImageKind GetImageKind(int iRow) const { return m_aeImageKinds[static_cast<size_t>(iRow)]; }
    // The tool tip of a row's control; empty for none.
    std::string GetToolTipText(Platform::UINT uiControlId) const;

    // The values exchanged with the caller.
    std::string m_sUserName;
    std::string m_sEmail;
    std::string m_sHomepage;
    std::string m_sState;
    std::string m_sCity;
    std::string m_sAddress;
    std::string m_sFirstName;
    std::string m_sMiddleName;
    std::string m_sLastName;
    std::string m_sCompany;
    std::string m_sZipCode;
    CVoipCommonTypes::ECountry m_eCountry = CVoipCommonTypes::ECountry(0);
    uint32_t m_uiLanguage = 0;
    int m_iGender = 0;
    TBirthDate m_birthDate;
    std::string m_sDisplayPicture;
    std::string m_sCallerId;
    int m_iCallerIdKind = 0;
    int m_iCallerIdRow = -1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy();
    void OnVerify(Platform::UINT uiId);
    void OnRowButton(Platform::UINT uiId);
    void OnChangePicture();
    void OnImageClicked(Platform::UINT uiId);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    Platform::LRESULT OnToolTipText(Platform::NMHDR* pHeader);
    Platform::LRESULT OnRefreshMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnDeleteFailedMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnChangePictureMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // A row's delete or add button: a push button showing a 16 x 16 icon.
    class CIconButton : public Platform::CButton
    {
    public:
        ~CIconButton() override;
        // Takes the icon.
        void SetIcon(Platform::HICON hIcon);
        void DrawItem(Platform::LPDRAWITEMSTRUCT pItem) override;

    private:
        Platform::HICON m_hIcon = nullptr;
    };

    void OnVerifiedNumbers(const std::vector<std::string>& numbers) override;
    void OnNoVerifiedNumbers() override;
    void OnGetVerifiedNumbersFailed(const std::string& sText) override;
    void OnDeleted(CDeletePhoneNumberRequest* pRequest, int32_t iContext, const std::string& sNumber) override;
    void OnFailed(CDeletePhoneNumberRequest* pRequest, int32_t iContext, const std::string& sText) override;

    bool OnCreatingThread() const { return std::this_thread::get_id() == m_creatingThread; }
    void SaveValues(bool bRows);
    void LoadValues(bool bRows);
    void RefreshRows();
    // Marks the server's verified numbers, chooses the caller-ID row for
    // m_sCallerId and shows the rows anew.
    void SyncRows();
    void MarkAndChoose();
    void CheckCallerIdRadio();
    void ShowRowPart(Platform::UINT uiId, bool bShow);
    void RunVerification(int iRow, const std::string& sNumber, int32_t iType);
    void ApplyDeleted(const std::string& sNumber);
    void ShowDeleteFailure();
    void AddNumber();
    void CancelVerifiedNumbers();
    std::string GetPicturePath(const std::string& sName) const;
    void ShowPicture(const std::string& sPath);

    IEditProfileHost& m_host;
    IPhoneNumberRequests& m_requests;
    IAddNumberRunner* m_pAddRunner = nullptr;
    const std::thread::id m_creatingThread;
    std::array<Platform::CEdit, 11> m_edits;
    CCountryComboBox m_country;
    Platform::CComboBox m_language;
    Platform::CComboBox m_gender;
    Platform::CComboBox m_day;
    Platform::CComboBox m_month;
    Platform::CComboBox m_year;
    CGdiImageCtrl m_picture;
    CGdiImageCtrl m_infoIcon;
    std::array<CGdiImageCtrl, kRows> m_images;
    std::array<EImageKind, kRows> m_aeImageKinds {};
    std::array<std::string, kRows> m_asRowNumbers;
    std::array<CIconButton, kRows> m_buttons;
    std::array<Platform::CButton, kRows> m_radios;
    std::array<CStaticAdvanced, 5> m_greyTexts;
    std::array<CStaticAdvanced, 14> m_boldTexts;
    Platform::CToolTipCtrl m_tips;
    std::string m_sTipText;
    CInfoWnd m_info;
    bool m_bCustomCallerId = false;
    // Under the framework lock.
    std::vector<std::string> m_verifiedNumbers;
    ICancelable* m_pVerifiedTask = nullptr;
    CDeletePhoneNumberRequest* m_pDeleteRequest = nullptr;
    bool m_bBusy = false;
};

} // namespace Zeq::Ng
