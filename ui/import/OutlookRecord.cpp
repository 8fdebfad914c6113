#include "ui/import/OutlookRecord.h"

#include <string>

namespace Zeq::Ng {

const std::array<const char*, kAddressBookPhoneCount> kOutlookPhoneTags = {
    "<#VOIPOUTHOME1#>",
    "<#VOIPOUTHOME2#>",
    "<#VOIPOUTOFFICE1#>",
    "<#VOIPOUTOFFICE2#>",
    "<#VOIPOUTMOBILE1#>",
    "<#VOIPOUTFAX1#>",
    "<#VOIPOUTFAX2#>",
    "<#VOIPOUTOFFICE3#>",
    "<#VOIPOUTOFFICE3#>",
    "<#VOIPOUTMOBILE2#>",
    "<#VOIPOUTOFFICE3#>",
    "<#VOIPOUTHOME3#>",
    "<#VOIPOUTFAX3#>",
    "<#VOIPOUTOFFICE3#>",
    "<#VOIPOUTOFFICE3#>",
    "<#VOIPOUTOFFICE3#>",
    "<#VOIPOUTOFFICE3#>",
    "<#VOIPOUTOFFICE3#>",
    "<#VOIPOUTOFFICE3#>",
};

namespace {

void AppendTagged(TImportRecord& record, const char* pszTag, const std::string& sValue)
{
    record += pszTag;
    record += '<';
    record += sValue;
    record += '>';
}

} // namespace

bool BuildOutlookRecord(const TAddressBookContact& contact, TImportRecord& record)
{
    record.clear();
    const std::pair<const char*, const std::string&> names[] = {
        {"<#FIRSTNAME#>", contact.sFirstName},
        {"<#MIDDLENAME#>", contact.sMiddleName},
        {"<#LASTNAME#>", contact.sLastName},
        {"<#COMPANYNAME#>", contact.sCompanyName},
    };
    for (const auto& [pszTag, sName] : names) {
        if (const std::string sValue = ToImportValue(sName); !sValue.empty())
            AppendTagged(record, pszTag, sValue);
    }
    const std::string sEmail = ToImportValue(contact.sEmail);
    if (!sEmail.empty())
        AppendTagged(record, "<#EMAILADDRESS#>", sEmail);

    size_t uiNumbers = 0;
    for (size_t i = 0; i < kAddressBookPhoneCount && uiNumbers < kMaxRecordNumbers; ++i) {
        const std::string sNumber = ToImportValue(contact.phones[i]);
        if (sNumber.empty())
            continue;
        record += '<';
        record += sNumber;
        record += '>';
        record += kOutlookPhoneTags[i];
        ++uiNumbers;
    }
    return uiNumbers > 0 || !sEmail.empty();
}

} // namespace Zeq::Ng
