/*
 * Maps one address-book contact to a tagged record. Names, company, address and numbers all pass
 * through ToImportValue, and each number takes its tag from the table at its own index. The result
 * tells the caller whether the contact can be reached at all.
 */
#include "ui/import/OutlookRecord.h"

#include <string>

namespace Zeq::Ng {

const std::array<EImportNumberTag, kAddressBookPhoneCount> kOutlookPhoneTags = {
    EImportNumberTag::Home1,
    EImportNumberTag::Home2,
    EImportNumberTag::Office1,
    EImportNumberTag::Office2,
    EImportNumberTag::Mobile1,
    EImportNumberTag::Fax1,
    EImportNumberTag::Fax2,
    EImportNumberTag::Office3,
    EImportNumberTag::Office3,
    EImportNumberTag::Mobile2,
    EImportNumberTag::Office3,
    EImportNumberTag::Home3,
    EImportNumberTag::Fax3,
    EImportNumberTag::Office3,
    EImportNumberTag::Office3,
    EImportNumberTag::Office3,
    EImportNumberTag::Office3,
    EImportNumberTag::Office3,
    EImportNumberTag::Office3,
};

bool BuildOutlookRecord(const TAddressBookContact& contact, TImportRecord& record)
{
    // Clears what an earlier contact left in a reused record. The record is filled even when the
    // answer is false.
    record = {};
    record.sFirstName = ToImportValue(contact.sFirstName);
    record.sMiddleName = ToImportValue(contact.sMiddleName);
    record.sLastName = ToImportValue(contact.sLastName);
    record.sCompany = ToImportValue(contact.sCompanyName);
    record.sEmail = ToImportValue(contact.sEmail);
    // Empty numbers take up no place, so the cap counts only numbers that are kept; later ones in
    // table order are left out.
    for (size_t i = 0; i < kAddressBookPhoneCount && record.numbers.size() < kMaxRecordNumbers; ++i) {
        if (std::string sNumber = ToImportValue(contact.phones[i]); !sNumber.empty())
            record.numbers.push_back({std::move(sNumber), kOutlookPhoneTags[i]});
    }
    return !record.numbers.empty() || !record.sEmail.empty();
}

} // namespace Zeq::Ng
