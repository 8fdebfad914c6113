#pragma once
// The client settings one configuration reply carries, parsed line by line
// into a copy that starts from the built-in defaults.
#include "countries/CountryList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

struct TWebConfigAccessNumber
{
    CVoipCommonTypes::ECountry country = CVoipCommonTypes::NoCountry;
    std::string sNumber;
};

struct TWebConfigData
{
    int32_t iWebConfigInterval = 43200000;
    int32_t iMsnImportMode = 1;
    int32_t iMsnImportDelay = 5;
    int32_t iMsnImportTimeout = 30000;
    int32_t iMsnImportInterval = 0;
    bool bAutoAddPstnContacts = true;
    int32_t iAutoAddPstnContactsTimeout = 30000;
    int32_t iSkypeImportMode = 1;
    int32_t iSkypeImportDelay = 5;
    int32_t iSkypeImportTimeout = 30000;
    int32_t iOutlookImportMode = 1;
    int32_t iOutlookImportDelay = 5;
    int32_t iOutlookImportTimeout = 30000;
    bool bChangeBannerOnCall = false;
    bool bAllowCustomCallerId = true;
    bool bAllowFreeTrialSms = false;
    bool bShowOnlineContacts = false;
    int32_t iShowOnlineContactsInterval = 600000;
    int32_t iLowBalanceMessageCents = 25;
    bool bWanTestingEnabled = true;
    bool bRequestChargeInfo = true;
    bool bAllowDisplayPictureThroughCs = true;
    bool bShowCredits = true;
    bool bShowFreeDays = true;
    bool bShowBuyButton = true;
    bool bDisplayPictures = true;
    int32_t iVerificationTimeout = 60000;
    bool bVerificationAfterConnect = false;
    int32_t iHeartbeatInterval = -1;
    bool bMailHeartbeatFail = false;
    bool bBonusEnabled = false;
    bool bWanTestResultEnabled = false;
    std::string sTellAFriendText;
    bool bTellAFriendTextPresent = false;
    bool bIePluginEnabled = true;
    std::string sNewsletterEmail;
    bool bSilentWizard = true;
    bool bPhoneVerifyOldStyle = false;
    std::string sDefaultVerificationLanguage;
    bool bDefaultVerificationLanguagePresent = false;
    // Ascending byte order, no repeats.
    std::vector<std::string> verificationLanguages;
    // Several rows may share a country.
    std::vector<TWebConfigAccessNumber> accessNumbers;
    bool bForceVtp = false;
    bool bUseDtmfSignaling = true;
    CCountryList vtpCountries;
    // Upload account values: kept and compared only, never traced.
    std::string sFtpUploadAddress;
    std::string sFtpUploadUserName;
    std::string sFtpUploadPassword;

    // Texts compare without regard to ASCII case, the access numbers and
    // languages as sets of rows, the VTP countries as a set.
    bool IsEqual(const TWebConfigData& other) const;
    void CopyFrom(const TWebConfigData& other) { *this = other; }

    // One reply line; a line with no known key is ignored, and no value
    // ever fails (bad numbers read as 0, unknown booleans as false).
    void ParseReply(std::string_view sLine);
};

} // namespace Zeq::Ng
