// The main window's own-profile editor: the editor filled from the own
// record and the settings; after OK the chosen caller ID is stored and
// reported, and a changed record goes to the service.
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/verification/VerificationTasks.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "client/stores/language/LanguageNames.h"
#include "framework/core/FrameworkLock.h"
#include "platform/Folders.h"
#include "platform/ui/DesktopDialogs.h"
#include "protocol/service/UserServerRequests.h"
#include "ui/app/AppTextIds.h"
#include "ui/app/ChatWindowList.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/OptionsKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/controls/MyHyperLink.h"
#include "ui/dialogs/AccountStore.h"
#include "ui/dialogs/EditProfileDlg.h"
#include "ui/panes/ChatDlg.h"
#include "ui/panes/KernelUi.h"
#include "ui/panes/VerifyWizardDlg.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_PRESENTATION_RESTRICTED_TEXT = 885;
constexpr int kVoipInLink = 11;
// With this kind chosen in the dialog, a translated text is stored as the caller ID instead of a
// number.
constexpr int kNoCallerIdKind = 3;

} // namespace

// Carries out what the profile dialog asks for while it is open. It lives on the stack of
// ShowEditProfileDialog. Its setters save the settings at once, so what they store stays even if
// the dialog is then cancelled.
class CZeriDarevoDlg::CEditProfileHost final : public IEditProfileHost
{
public:
    explicit CEditProfileHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }
    bool IsLoggedOn() override { return m_window.GetKernelUi().IsLoggedOn(); }
    bool GetAllowCustomCallerId() override
    {
        // Without a web configuration, custom caller IDs are not allowed.
        const CWebConfig* pConfig = GetWebConfig();
        return pConfig != nullptr && pConfig->GetAllowCustomCallerId();
    }
    bool StartGetVerifiedNumbers(const std::string& sUserName, Task::Verification::IGetVerifiedNumbers* pListener,
        ICancelable*& pTask) override
    {
        return Task::Verification::StartGetVerifiedNumbers(sUserName, GetQevProductNumber(), pListener, pTask);
    }
    bool RunVerifyNumberWizard(const std::string& sUserName, const std::string& sNumber) override
    {
        return RunVerifyNumberWizardDlg(sUserName, GetQevProductNumber(), sNumber,
            static_cast<CVoipCommonTypes::ECountry>(m_window.GetOwnContact().country));
    }
    bool ChooseDisplayPicture(const std::string&, std::string& sName) override
    {
        return m_window.ChooseDisplayPicture(sName);
    }
    // Returns the picture folder below the data folder and creates it when needed. An empty string
    // means that the data folder was not found or the folder could not be created; the error text
    // is dropped. The user name is ignored, so all users get the same folder.
    std::string GetOwnPictureFolder(const std::string&) override
    {
        std::string sFolder;
        std::string sError;
        if (!GetFolder(EFolder::Data, sFolder, sError))
            return {};
        sFolder += std::string("/") + kOwnPictureFolder;
        return CreateFolders(sFolder, sError) ? sFolder : std::string();
    }
    std::string GetMyDisplayPicture() override { return GetSettingsZeriDarevo().GetMyDisplayPicture(); }
    void SetMyDisplayPicture(const std::string& sName) override
    {
        CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
        settings.SetMyDisplayPicture(sName);
        settings.Save();
        // Sent after the new name is stored and saved, so a chat window that reads the setting in
        // response finds the new picture.
        m_window.GetChatWindows().Broadcast(kChatOwnPictureMsg, 0, 0);
    }
    void SendDisplayPictureChecksum(int32_t iChecksum) override
    {
        m_window.GetKernelUi().SendDisplayPictureChecksum(iChecksum);
    }
    std::string GetCallerIdForCalls() override { return GetSettingsZeriDarevo().GetCallerIdForCalls(); }
    void SetCallerId(const std::string& sCallerId, bool bForSms) override
    {
        CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
        settings.SetCallerIdForCalls(sCallerId);
        // Without the flag, the caller ID for SMS keeps its earlier value.
        if (bForSms)
            settings.SetCallerIdForSMS(sCallerId);
        settings.Save();
    }
    void OpenVoipInInformation() override { OpenUrlWithLanguageCode(GetProviderWebLink(kVoipInLink)); }

private:
    CZeriDarevoDlg& m_window;
};

void CZeriDarevoDlg::OnPersonalProfileCommand()
{
    ShowEditProfileDialog();
}

// Returns true only when a changed record was handed to UpdateProfile. False covers a user who is
// not logged on, a cancelled dialog, and an OK that left the record as it was. In that last case
// the caller ID has still been stored and reported, so false does not mean that nothing happened.
bool CZeriDarevoDlg::ShowEditProfileDialog()
{
    if (!GetKernelUi().IsLoggedOn()) {
        m_links.ShowMessageBox(this, LoadTranslatedString(IDS_NOT_LOGGED_ON), GetProductName(), MB_OK);
        return false;
    }
    // Written before the dialog runs, so a cancelled dialog counts as shown too.
    m_profile.WriteProfileInt("Settings", "ProfileDialogShowAtLeastOnce", 1);
    CEditProfileHost host(*this);
    CEditProfileDlg dialog(this, host);
    const TContact& own = m_ownContact;
    dialog.m_sUserName = AccountStore::GetInstance().GetUserName();
    // A record without a first name shows its display name here: an empty first name with the
    // display name "Bob" gives "Bob". If that is left as it is, OK stores it as the first name,
    // and the record counts as changed.
    dialog.m_sFirstName = own.firstName.empty() ? own.displayName : own.firstName;
    dialog.m_sMiddleName = own.middleName;
    dialog.m_sLastName = own.lastName;
    dialog.m_sCompany = own.company;
    dialog.m_sEmail = own.email;
    dialog.m_sHomepage = own.homePage;
    dialog.m_sState = own.province;
    dialog.m_sCity = own.city;
    dialog.m_sAddress = own.street;
    dialog.m_sZipCode = own.zipCode;
    dialog.m_iGender = own.sex;
    dialog.m_eCountry = static_cast<CVoipCommonTypes::ECountry>(own.country);
    dialog.m_uiLanguage = own.language;
    dialog.m_birthDate = own.birthDate;
    dialog.m_sDisplayPicture = GetSettingsZeriDarevo().GetMyDisplayPicture();
    dialog.m_sCallerId = GetSettingsZeriDarevo().GetCallerIdForCalls();
    // A copy taken before the dialog runs, so fields that the dialog does not edit keep their
    // values. own, in contrast, is a reference to the live m_ownContact.
    TContact changed = own;
    if (dialog.DoModal() != IDOK)
        return false;

    changed.kind = TContact::kAccount;
    changed.firstName = dialog.m_sFirstName;
    changed.middleName = dialog.m_sMiddleName;
    changed.lastName = dialog.m_sLastName;
    changed.company = dialog.m_sCompany;
    changed.email = dialog.m_sEmail;
    changed.homePage = dialog.m_sHomepage;
    changed.province = dialog.m_sState;
    changed.city = dialog.m_sCity;
    changed.street = dialog.m_sAddress;
    changed.zipCode = dialog.m_sZipCode;
    changed.sex = dialog.m_iGender;
    changed.country = dialog.m_eCountry;
    // A language code that is not known is stored as 0.
    changed.language = IsKnownLanguage(dialog.m_uiLanguage) ? dialog.m_uiLanguage : 0;
    changed.birthDate = dialog.m_birthDate;
    // The loop below fills only the slots that the phone list names. Without this clearing, a
    // number removed from the list would stay in the record.
    changed.numbers.fill({});
    changed.numberTypes.fill(0);
    changed.numberVerified.fill(false);
    std::string sCallerId;
    {
        // Covers the walk through the shared phone list and the change of its caller ID. It ends
        // with the block, before the information is sent and the settings are saved.
        Synchronization::CFrameworkLock lock;
        for (const CPhoneInfoList::TPhoneInfo& info : CPhoneInfoList::GetInstance().elements) {
            // Only entries of kind 1 with an index from 0 to kNumberSlots - 1 are taken. The sign
            // is tested before the cast below, which would turn -1 into a huge offset. If two
            // entries name the same slot, the later one wins.
            if (info.iKind != 1 || info.iIndex < 0 || info.iIndex >= TContact::kNumberSlots)
                continue;
            const auto uiSlot = static_cast<size_t>(info.iIndex);
            changed.numbers[uiSlot] = info.sNumber;
            changed.numberTypes[uiSlot] = info.iValue1;
            changed.numberVerified[uiSlot] = info.iValue2 != 0;
        }
        sCallerId = dialog.m_iCallerIdKind == kNoCallerIdKind ? LoadTranslatedString(IDS_PRESENTATION_RESTRICTED_TEXT)
                                                              : dialog.m_sCallerId;
        CPhoneInfoList::GetInstance().SetCallerId(sCallerId);
    }
    CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
    settings.SetCallerIdForCalls(sCallerId);
    // Sent only after the phone list and the settings both hold the new caller ID, so a reader of
    // either sees the new value.
    Session::Outbound::ConnectionServer::UserServer::SendClientInformation(AccountStore::GetInstance().GetUserName());
    settings.Save();
    UpdateWindowTitle();
    // Compares with the own record as it is now, not as it was when the dialog opened. An equal
    // record is not sent to the service.
    if (changed == m_ownContact)
        return false;
    m_pOptionsKernel->UpdateProfile(changed);
    return true;
}

} // namespace Zeq::Ng
