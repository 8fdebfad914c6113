#pragma once
// Log-on page 721: the form of a new account. Five fields are checked as
// they change (light red until acceptable, then light green); OK stays
// disabled while one is empty, or while a field the service refused still
// holds the refused value (names and addresses letter case aside, the
// password exactly). The automatic log-on and
// newsletter boxes keep their state in the profile section "Accounts".
#include <array>
#include <string>

#include "client/stores/Contact.h"
#include "countries/widgets/CountryComboBox.h"
#include "platform/ui/Controls.h"
#include "ui/controls/CaptchaCtrl.h"
#include "ui/controls/ColorEdit.h"
#include "ui/controls/MyButton.h"
#include "ui/controls/MyStatic.h"
#include "ui/dialogs/LogonPage.h"

namespace Zeq::Ng {

// What the service refused at the last registration and what was sent;
// kept by the log-on dialog.
struct TRegistrationRefusals
{
    bool bUserName = false;
    bool bPassword = false;
    bool bEmail = false;
    std::string sSentUserName;
    std::string sSentPassword;
    std::string sSentEmail;
};

class CLogonDlgV2New : public CLogonPage
{
public:
    static constexpr Platform::UINT IDD = 721;
    static constexpr int kImageLength = 6;

    explicit CLogonDlgV2New(const TRegistrationRefusals& refusals, ELogonPageHost eHost = ELogonPageHost::Dialog);

    void UpdateOkState() override;
    // Back always; forward only with the image's text typed, else a
    // message and a new image.
    bool CanLeavePage(int iDirection) override;
    // The members, from the fields.
    void ReadFields();
    void SetUserName(const std::string& sUserName);
    // Sets the automatic log-on box from the profile again.
    void RefreshAutoLogonBox();
    // False when the typed image text is not the image's.
    bool CheckImageText();
    // A new image and an empty text box with the focus.
    void NewImage();
    void FocusField(Platform::UINT uiId);
    // 0 none, 1 male, 2 female.
    int GetGender() const;
    CVoipCommonTypes::ECountry GetCountry() const;
    // Whether the newsletter is asked for, as the profile holds it.
    static bool IsNewsletterRequested();

    static constexpr Platform::UINT kUserNameId = 1019;
    static constexpr Platform::UINT kPasswordId = 1074;
    static constexpr Platform::UINT kRetypedId = 1021;
    static constexpr Platform::UINT kEmailId = 1022;
    static constexpr Platform::UINT kImageTextId = 1701;

    std::string m_sUserName;
    std::string m_sPassword;
    std::string m_sRetyped;
    std::string m_sEmail;
    std::string m_sImageText;
    std::string m_sFirstName;
    std::string m_sMiddleName;
    std::string m_sLastName;
    std::string m_sHomePhone;
    std::string m_sMobilePhone;
    std::string m_sCity;
    bool m_bAutoLogon = true;
    // 1900-01-01: no date given.
    TBirthDate m_date;

    CCaptchaCtrl& GetCaptcha() { return m_captcha; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnFieldChanged();
    void OnDateChanged();
    void OnAutoLogonClicked();
    void OnNewsletterClicked();
    DECLARE_MESSAGE_MAP()

private:
    void ColourFields();

    const TRegistrationRefusals& m_refusals;
    CColorEdit m_userName;
    CColorEdit m_password;
    CColorEdit m_retyped;
    CColorEdit m_email;
    CColorEdit m_imageText;
    std::array<Platform::CEdit, 6> m_others;
    std::array<CMyStatic, 9> m_labels;
    CCaptchaCtrl m_captcha;
    Platform::CComboBox m_gender;
    CCountryComboBox m_country;
    Platform::CComboBox m_day;
    Platform::CComboBox m_month;
    Platform::CComboBox m_year;
    CMyCheckBox m_newsletterBox;
    CMyCheckBox m_autoLogonBox;
};

} // namespace Zeq::Ng
