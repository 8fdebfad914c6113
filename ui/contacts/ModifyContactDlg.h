#pragma once
// The modify-contact dialog (template 717): edits one stored contact. A phone
// contact shows its name, address, country and five typed numbers; an account
// contact only the numbers the user keeps for it beside the read-only ones
// that user published. The update goes to the service keyed by the contact's
// previous user name. One window per main window, created at once and hidden
// between uses (modeless). When a caller opens it as an automatic
// suggestion, its outcome goes to the service as statistics. GUI thread.
#include <array>
#include <cstdint>
#include <string>

#include "client/stores/Contact.h"
#include "countries/VoipCommonTypes.h"
#include "countries/widgets/CountryComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/StaticAdvanced.h"

namespace Zeq::Ng {

// What the dialog asks of the kernel and the main window; the main window
// gives the program's, tests a recording stand-in.
class IModifyContactOwner
{
public:
    virtual ~IModifyContactOwner() = default;
    virtual CVoipCommonTypes::ECountry GetHomeCountry() = 0;
    // A copy of the stored contact; false when there is none.
    virtual bool FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact) = 0;
    // The contact-details request, keyed by the name the contact had.
    virtual void UpdateContactDetails(const std::string& sPreviousName, const TContact& contact) = 0;
    virtual void SendClientStats(const CVoipSignalingMessageV2::IEAutoModifyContactStatsV1& stats) = 0;
};

class CModifyContactDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 717;
    static constexpr Platform::UINT kTitleId = 1307;
    static constexpr Platform::UINT kFirstNameId = 1100;
    static constexpr Platform::UINT kMiddleNameId = 1566;
    static constexpr Platform::UINT kLastNameId = 1578;
    static constexpr Platform::UINT kCompanyId = 1569;
    static constexpr Platform::UINT kEmailId = 1030;
    static constexpr Platform::UINT kAddressId = 1105;
    static constexpr Platform::UINT kZipCodeId = 1568;
    static constexpr Platform::UINT kCityId = 1104;
    static constexpr Platform::UINT kStateId = 1103;
    static constexpr Platform::UINT kCountryId = 1239;
    static constexpr Platform::UINT kSuppliedGroupId = 1473;
    static constexpr Platform::UINT kOwnGroupId = 1474;
    static constexpr Platform::UINT kDontAskId = 1709;
    static constexpr int kRows = 5;
    static constexpr std::array<Platform::UINT, 5> kTypeIds {1095, 1096, 1097, 1098, 1099};
    static constexpr std::array<Platform::UINT, 5> kNumberIds {1020, 1021, 1022, 1023, 1024};
    static constexpr std::array<Platform::UINT, 5> kSuppliedLabelIds {1475, 1476, 1477, 1478, 1479};
    static constexpr std::array<Platform::UINT, 5> kSuppliedIds {1025, 1026, 1027, 1028, 1029};
    static constexpr std::array<Platform::UINT, 4> kAsteriskIds {1432, 1433, 1434, 1435};
    // The name and address fields, then their labels in the same order.
    static constexpr std::array<Platform::UINT, 10> kNameFieldIds {
        1100, 1566, 1578, 1569, 1030, 1105, 1568, 1104, 1103, 1239};
    static constexpr std::array<Platform::UINT, 10> kNameLabelIds {
        1579, 1580, 1581, 1573, 1508, 1582, 1583, 1302, 1301, 1300};
    static constexpr int kNumberLimit = 39;
    static constexpr const char* kSettingsSubKey = "AutoModifyContactSettings";
    // Statistics outcomes.
    static constexpr uint32_t kDismissed = 1;
    static constexpr uint32_t kSaved = 2;

    // One text field: its control, its limit and where it goes in the contact.
    struct TField
    {
        Platform::UINT uiId;
        int iLimit;
        std::string TContactFields::*pMember;
    };
    static const std::array<TField, 9> kFields;

    // Creates the (hidden) window at once.
    CModifyContactDlg(IModifyContactOwner& owner, Platform::CWnd* pOwnerWindow);
    ~CModifyContactDlg() override;

    // Fills the dialog from the contact and shows it. A key name, when given,
    // replaces the settings key under which "Don't ask me again" is kept.
    void ShowContact(const TContact& contact, bool bAutomatic, const std::string& sKeyName = {});
    void Retranslate();

    // The title cut to fit iWidth pixels with characters iCharWidth wide:
    // W < (n + 6)·w keeps W/w − 6 characters and "...".
    static std::string ShortenTitle(const std::string& sTitle, int iWidth, int iCharWidth);
    // The statistics of a close: whether the e-mail, the count of numbers or
    // any other name or address value changed between before and after.
    static CVoipSignalingMessageV2::IEAutoModifyContactStatsV1 MakeStats(
        uint32_t uiOutcome, bool bDontAsk, const TContact& before, const TContact& after);
    // The key, or the key with " (2)", " (3)", ... when another stored phone
    // contact has it; sOwnKey is the edited contact's own.
    static std::string DistinctPhoneKey(
        const std::string& sKey, const std::string& sOwnKey, IModifyContactOwner& owner);

    const TContact& GetContact() const { return m_contact; }
    bool IsPhoneLayout() const { return m_bPhoneLayout; }
    bool IsAccountLayout() const { return m_bAccountLayout; }
    const std::string& GetTitleText() const { return m_sTitleShown; }
    CInfoWnd& GetInfo() { return m_info; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnFieldChanged() { EvaluateOk(); }
    DECLARE_MESSAGE_MAP()

private:
    void ApplyPhoneLayout();
    void ApplyAccountLayout();
    void UndoLayout();
    void MoveControls(const Platform::UINT* pIds, size_t uiCount, int iDy);
    void ShowControls(const Platform::UINT* pIds, size_t uiCount, bool bShow);
    int ControlTop(Platform::UINT uiId);
    void EvaluateOk();
    void ShowTitle();
    void OnLoggedOff();
    void SendStats(uint32_t uiOutcome);

    IModifyContactOwner& m_owner;
    Platform::CWnd* m_pOwnerWindow;
    CInfoWnd m_info;
    CStaticAdvanced m_title;
    std::array<CStaticAdvanced, 4> m_asterisks;
    CCountryComboBox m_country;
    std::array<Platform::CComboBox, 5> m_typeCombos;
    std::array<Platform::CEdit, 5> m_numberEdits;
    std::array<Platform::CEdit, 9> m_fieldEdits;

    uint32_t m_uiKind = TContact::kPhone;
    TContact m_contact;
    TContact m_before;
    TContactFields m_values;
    std::array<int, 5> m_aiTypes {};
    std::array<std::string, 10> m_asNumbers;
    std::array<std::string, 5> m_asSuppliedLabels;
    std::string m_sTitle;
    std::string m_sTitleShown;
    int m_iDontAsk = 0;
    bool m_bAutomatic = false;
    std::string m_sKeyName;

    Platform::RECT m_fullRect {};
    int m_iPhoneOffset = 0;
    int m_iAccountOffset = 0;
    bool m_bPhoneLayout = false;
    bool m_bAccountLayout = false;
    bool m_bFilling = false;
};

} // namespace Zeq::Ng
