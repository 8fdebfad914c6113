/*
 * Writes an import record as tagged text and prepares the raw values that go into one.
 * ToImportValue drops the angle brackets that ToTaggedText writes around each value. The tag table
 * and the type lookup both depend on the order of the enum.
 */
#include "ui/import/ImportRecords.h"

#include <array>

#include "platform/TextCodec.h"

namespace Zeq::Ng {

namespace {

constexpr std::array<std::string_view, size_t(EImportNumberTag::Count)> kTagTexts = {
    "<#VOIPOUTHOME1#>",
    "<#VOIPOUTHOME2#>",
    "<#VOIPOUTHOME3#>",
    "<#VOIPOUTOFFICE1#>",
    "<#VOIPOUTOFFICE2#>",
    "<#VOIPOUTOFFICE3#>",
    "<#VOIPOUTMOBILE1#>",
    "<#VOIPOUTMOBILE2#>",
    "<#VOIPOUTMOBILE3#>",
    "<#VOIPOUTFAX1#>",
    "<#VOIPOUTFAX2#>",
    "<#VOIPOUTFAX3#>",
};

void AppendTagged(std::string& sText, std::string_view sTag, const std::string& sValue)
{
    if (sValue.empty())
        return;
    sText += sTag;
    sText += '<';
    sText += sValue;
    sText += '>';
}

} // namespace

std::string_view GetNumberTagText(EImportNumberTag eTag)
{
    return size_t(eTag) < kTagTexts.size() ? kTagTexts[size_t(eTag)] : std::string_view();
}

int32_t GetNumberTagType(EImportNumberTag eTag)
{
    // Tags come in groups of three: Mobile2 is 7, 7 / 3 = 2, which gives type 3; Fax1 is 9 and
    // gives type 5.
    constexpr int32_t kTypes[] = {1, 2, 3, 5};
    return size_t(eTag) < kTagTexts.size() ? kTypes[size_t(eTag) / 3] : 0;
}

std::string ToTaggedText(const TImportRecord& record)
{
    // The company counts as a name part, so a full name beside a company takes the tagged form,
    // which leaves the full name out.
    const bool bNameParts = !record.sFirstName.empty() || !record.sMiddleName.empty()
        || !record.sLastName.empty() || !record.sCompany.empty();
    if (!record.sFullName.empty() && !bNameParts && record.numbers.empty())
        return record.sFullName + " <" + record.sEmail + ">";
    std::string sText;
    AppendTagged(sText, "<#FIRSTNAME#>", record.sFirstName);
    AppendTagged(sText, "<#MIDDLENAME#>", record.sMiddleName);
    AppendTagged(sText, "<#LASTNAME#>", record.sLastName);
    AppendTagged(sText, "<#COMPANYNAME#>", record.sCompany);
    AppendTagged(sText, "<#EMAILADDRESS#>", record.sEmail);
    for (const TImportNumber& number : record.numbers) {
        sText += '<';
        sText += number.sNumber;
        sText += '>';
        sText += GetNumberTagText(number.eTag);
    }
    return sText;
}

std::string ToImportValue(std::string_view sValue)
{
    std::string sOut;
    // The cut comes first, so brackets dropped here still count toward the cap.
    for (const char c : Platform::Utf8Prefix(sValue, kMaxImportValueBytes)) {
        if (c != '<' && c != '>')
            sOut += c;
    }
    // Dropping one '#' can uncover another: "#a##" becomes "#a#", then "#a". A lone '#' stays.
    while (sOut.size() >= 2 && sOut.front() == '#' && sOut.back() == '#')
        sOut.pop_back();
    return sOut;
}

} // namespace Zeq::Ng
