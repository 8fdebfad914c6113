// The log-on and registration requests and the values they share with the
// other requests to the connection server.
#include <strings.h>

#include "client/kernel/AccountStore.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/ErrorReport.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/WipeString.h"
#include "client/stores/DisplayPicture.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

namespace {

constexpr uint16_t kStatusOnline = 3;
// Limit handed to GetPublicKeyHex. With "PK:" in front and the semicolon behind, a key text of 507
// characters makes 511.
constexpr uint32_t kMaxPublicKeyText = 507;
constexpr char kOwnPictureFolder[] = "My Display Pictures";

// "-status:" names the status to log on with; a later match wins.
uint16_t LogonStatus()
{
    static constexpr struct
    {
        const char* pszName;
        uint16_t uiStatus;
    } kStatuses[] = {{"away", 4}, {"notavailable", 5}, {"busy", 6}, {"appearoffline", 7}};
    // Stays in force when the option is missing or its value is not in the table. The comparison
    // ignores case, so "-status:Busy" gives 6.
    uint16_t uiStatus = kStatusOnline;
    std::string sValue;
    if (!GetCommandLineOption("status", sValue))
        return uiStatus;
    for (const auto& status : kStatuses) {
        if (strcasecmp(sValue.c_str(), status.pszName) == 0)
            uiStatus = status.uiStatus;
    }
    return uiStatus;
}

} // namespace

// pszRequest names the request in the error report; null means that a failure is not reported.
// Either way the message then goes out without a version, and the request itself is not stopped.
void CKernel::AddProductVersion(CVoipSignalingMessageV2& message, const char* pszRequest)
{
    int iMajor = 0;
    int iMinor = 0;
    int iBuild = 0;
    std::string sError;
    uint32_t uiCode = 0;
    if (!m_pServices->GetProductVersion(iMajor, iMinor, iBuild, sError, uiCode)) {
        if (pszRequest != nullptr)
            SendErrorReport(true, true, "", std::string("Unable to retrieve product version (") + pszRequest + ")",
            "Product info could not be retrieved from the resource.\r\n[%s [%d]", sError,
            static_cast<int32_t>(uiCode));
        return;
    }
    message.HasProcessVersionV1 = true;
    message.ProcessVersionV1.uiProcess = 1;
    message.ProcessVersionV1.aVersion = {iMajor, iMinor, iBuild};
}

// For requests other than log-on and registration: the null keeps a missing version from being
// reported.
void CKernel::AddMachineValues(CVoipSignalingMessageV2& message)
{
    AddProductVersion(message, nullptr);
    AddAdapterAddress(message);
    AddPublicKeyText(message);
}

void CKernel::AddAdapterAddress(CVoipSignalingMessageV2& message)
{
    std::array<uint8_t, 6> address {};
    // The result of the query becomes the presence flag, so without an adapter address the element
    // is left out rather than sent as zeros.
    message.HasMacAddressV1 = m_pServices->GetAdapterAddress(address);
    if (message.HasMacAddressV1)
        message.MacAddressV1.aMac = address;
}

// Without a key that can be fetched within the limit, the message carries no unique id. Otherwise
// the text has the form "PK:", the hex digits and a closing semicolon.
void CKernel::AddPublicKeyText(CVoipSignalingMessageV2& message)
{
    std::string sKey;
    if (!m_cryptoSession.GetPublicKeyHex(sKey, kMaxPublicKeyText))
        return;
    message.HasUniqueIdV1 = true;
    message.UniqueIdV1.sUniqueId = "PK:" + sKey + ";";
}

void CKernel::AddPrivateAddress(CVoipSignalingMessageV2& message)
{
    uint32_t uiAddress = 0;
    message.HasPrivateAddressV1 = m_pServices->GetPrivateAddress(uiAddress);
    // The address is paired with a fixed 0 as the second value.
    if (message.HasPrivateAddressV1)
        message.PrivateAddressV1.tAddress = {uiAddress, 0};
}

void CKernel::AddProductInfo(CVoipSignalingMessageV2& message)
{
    message.HasProductInfoV1 = true;
    // Both numbers are narrowed to 16 bits, so larger values would lose their upper part.
    message.ProductInfoV1.uiFirstNumber = static_cast<uint16_t>(GetProductNumber());
    message.ProductInfoV1.uiSecondNumber = static_cast<uint16_t>(GetBrandNumber());
}

void CKernel::AddQevInfo(CVoipSignalingMessageV2& message)
{
    message.HasQevInfoV1 = true;
    message.QevInfoV1.iNumber = 0;
    message.QevInfoV1.uiValue = static_cast<uint16_t>(GetQevProductNumber());
}

// The codec loop runs over the preferences and the flag loop over the message's array. aCodecs
// must therefore hold at least as many entries as auiCodecs, and abFlags at least as many as
// aFlags. The count also has to fit into 8 bits.
void CKernel::AddCodecPreferences(CVoipSignalingMessageV2& message) const
{
    TCodecPreferences preferences;
    GetCodecPreferences(preferences);
    message.HasLogonMediaInfoV1 = true;
    auto& media = message.LogonMediaInfoV1;
    media.uiCodecCount = static_cast<uint8_t>(std::size(preferences.auiCodecs));
    for (size_t i = 0; i < std::size(preferences.auiCodecs); ++i)
        media.aCodecs[i] = static_cast<uint16_t>(preferences.auiCodecs[i]);
    for (size_t i = 0; i < media.aFlags.size(); ++i)
        media.aFlags[i] = preferences.abFlags[i] != 0;
}

// The checksum is optional: no picture set, a name that is not plain, no data folder or an
// unreadable file each leave the element out and the log-on goes ahead. A setting of "cat" leads
// to "My Display Pictures/cat.png" below the data folder.
void CKernel::AddOwnPictureChecksum(CVoipSignalingMessageV2& message)
{
    const std::string sPicture = GetSettingsZeriDarevo().GetMyDisplayPicture();
    std::string sFolder;
    std::string sError;
    // The setting becomes part of a path: one plain name only.
    if (sPicture.empty() || !Platform::IsPlainName(sPicture + ".png")
        || !Platform::GetFolder(Platform::EFolder::Data, sFolder, sError))
        return;
    uint32_t uiSum = 0;
    if (!ComputeFileByteSum(sFolder + "/" + kOwnPictureFolder + "/" + sPicture + ".png", uiSum))
        return;
    message.HasDisplayPictureChecksumV1 = true;
    message.DisplayPictureChecksumV1.iChecksum = static_cast<int32_t>(uiSum);
}

// Collects the password, status and machine values into one message of type 1. Missing optional
// values do not stop it; the result is that of Send alone.
bool CKernel::SendLogon(bool bSilent)
{
    const uint16_t uiStatus = LogonStatus();
    // Either the caller or the command line can ask for a silent log-on; the switch cannot turn
    // silence off.
    bSilent = bSilent || HasCommandLineSwitch("logonsilent");
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 1;
    message.Header.iSessionId = static_cast<int32_t>(m_uiSessionId);
    message.HasPasswordV1 = true;
    message.PasswordV1.sPassword = GetAccountStore().GetPassword();
    message.HasUserstatusV2 = true;
    message.UserstatusV2.uiStatus = uiStatus;
    message.UserstatusV2.bFlag = bSilent;
    AddProductInfo(message);
    AddQevInfo(message);
    AddCodecPreferences(message);
    AddAdapterAddress(message);
    AddPublicKeyText(message);
    AddPrivateAddress(message);
    AddProductVersion(message, "logon");
    AddOwnPictureChecksum(message);
    // The result is kept so that the password in the message is wiped whether or not the send
    // succeeded. WipeString has to come after Send, which still needs the text.
    const bool bSent = Send(message);
    WipeString(message.PasswordV1.sPassword);
    return bSent;
}

// Takes the personal data from m_registration, which must be filled beforehand, and the user name
// and password from the account store. Status, silent flag and picture checksum are not part of a
// registration.
bool CKernel::SendRegistration()
{
    const TRegistrationData& data = m_registration;
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 3;
    message.Header.iSessionId = static_cast<int32_t>(m_uiSessionId);
    message.HasPasswordV1 = true;
    message.PasswordV1.sPassword = GetAccountStore().GetPassword();
    AddProductInfo(message);
    AddQevInfo(message);
    AddAdapterAddress(message);
    AddPublicKeyText(message);
    AddPrivateAddress(message);

    message.HasUserInfoV2 = true;
    auto& info = message.UserInfoV2;
    // The user info is reset before the fields are filled, so those not set below keep their reset
    // values.
    info.Reset();
    info.sUsername = GetAccountStore().GetUserName();
    // UserInfoV2 keeps the city in its second address text and the e-mail
    // address in the first of its further texts.
    info.aMoreTexts[0] = data.sEmail;
    info.aTexts[1] = data.sCity;
    info.tDate = data.tBirthDate;
    info.uiGender = data.uiGender;
    info.iValue = data.iCountry;
    // The index moves on only if there is a first phone, so the list has no gap. With just a
    // second phone, it takes entry 0 and is still marked as mobile.
    size_t uiIndex = 0;
    if (!data.sFirstPhone.empty())
        info.aPhoneNumbers[uiIndex++] = {Signaling::Enums::pntHome, data.sFirstPhone};
    if (!data.sSecondPhone.empty())
        info.aPhoneNumbers[uiIndex] = {Signaling::Enums::pntMobile, data.sSecondPhone};

    // Pairs each text element with its presence flag through member pointers, so one loop can fill
    // all six. Entry i here belongs to entry i of texts; the two arrays must keep the same order
    // and length.
    const std::pair<CVoipSignalingMessageV2::IETypedText CVoipSignalingMessageV2::*, bool CVoipSignalingMessageV2::*>
        names[] = {{&CVoipSignalingMessageV2::FirstNameV1, &CVoipSignalingMessageV2::HasFirstNameV1},
            {&CVoipSignalingMessageV2::MiddleNameV1, &CVoipSignalingMessageV2::HasMiddleNameV1},
            {&CVoipSignalingMessageV2::LastNameV1, &CVoipSignalingMessageV2::HasLastNameV1},
            {&CVoipSignalingMessageV2::CompanyV1, &CVoipSignalingMessageV2::HasCompanyV1},
            {&CVoipSignalingMessageV2::ZipcodeV1, &CVoipSignalingMessageV2::HasZipcodeV1},
            {&CVoipSignalingMessageV2::AreacodeV1, &CVoipSignalingMessageV2::HasAreacodeV1}};
    // Company, zip code and area code are sent as present but empty, since the loop sets the flag
    // whatever the text is.
    const std::string texts[] = {data.sFirstName, data.sMiddleName, data.sLastName, "", "", ""};
    for (size_t i = 0; i < std::size(names); ++i) {
        (message.*names[i].first).sText = texts[i];
        message.*names[i].second = true;
    }
    AddCodecPreferences(message);
    AddProductVersion(message, "register");
    // As in SendLogon, the result is saved first so that the password is wiped after a failed send
    // too.
    const bool bSent = Send(message);
    WipeString(message.PasswordV1.sPassword);
    return bSent;
}

} // namespace Zeq::Ng
