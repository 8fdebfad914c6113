// Address-book contacts, made from vCard text as the address book hands
// them over, into tagged records.
#include <gtest/gtest.h>

#include "ui/import/eds/EdsBook.h"
#include "ui/import/OutlookRecord.h"

namespace Zeq::Ng {
namespace {

// Puts the lines between the head and the end of a card. Each line must bring its own line break,
// or END:VCARD would run into the last one.
std::string OutlookRecordCard(const std::string& sLines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + sLines + "END:VCARD\r\n";
}

struct TRecordCase
{
    const char* pszName;
    std::string sLines;
    // The expected answer of BuildOutlookRecord. The record's text is compared when it is false
    // too, since the names are filled in either way.
    bool bTaken;
    // Null for the cut name, whose expected text the loop builds from kMaxImportValueBytes.
    const char* pszRecord;
};

TEST(OutlookRecord, ContactsBecomeTaggedRecords)
{
    // Has to be longer than kMaxImportValueBytes, or the last case would pass with nothing cut.
    const std::string sLong(300, 'x');
    // In the case of seven numbers each value is its place in table order, while the card lists
    // them mixed: 1 to 5 are kept, 6 (car) and 7 (pager) fall to the cap. In the case of tags and
    // brackets a value loses its '<' and '>', and "#LASTNAME#" also its last '#', so that it
    // cannot read as a tag; "+49#" keeps its '#'.
    const TRecordCase cases[] = {
        {"mobile and home fax", "N:Smith;Ann;;;\r\nTEL;TYPE=CELL:+4930111\r\nTEL;TYPE=HOME,FAX:+4930222\r\n",
            true,
            "<#FIRSTNAME#><Ann><#LASTNAME#><Smith><+4930111><#VOIPOUTMOBILE1#><+4930222><#VOIPOUTFAX1#>"},
        {"seven numbers keep the first five in table order",
            "N:Roe;Bob;;;\r\n"
            "TEL;TYPE=PAGER:7\r\nTEL;TYPE=CAR:6\r\nTEL;TYPE=WORK,FAX:5\r\nTEL;TYPE=CELL:4\r\n"
            "TEL;TYPE=WORK,VOICE:3\r\nTEL;TYPE=HOME,VOICE:1\r\nTEL;TYPE=HOME,VOICE:2\r\n",
            true,
            "<#FIRSTNAME#><Bob><#LASTNAME#><Roe><1><#VOIPOUTHOME1#><2><#VOIPOUTHOME2#><3><#VOIPOUTOFFICE1#>"
            "<4><#VOIPOUTMOBILE1#><5><#VOIPOUTFAX2#>"},
        {"every name part, the first of several addresses",
            "N:Doe;Jane;Q;;\r\nORG:Acme;Sales\r\nEMAIL;TYPE=WORK:jane@acme.example\r\nEMAIL:j2@x.example\r\n",
            true,
            "<#FIRSTNAME#><Jane><#MIDDLENAME#><Q><#LASTNAME#><Doe><#COMPANYNAME#><Acme>"
            "<#EMAILADDRESS#><jane@acme.example>"},
        {"an address without numbers", "EMAIL:solo@example.org\r\n", true,
            "<#EMAILADDRESS#><solo@example.org>"},
        {"a number without a name", "TEL;TYPE=CELL:555\r\n", true, "<555><#VOIPOUTMOBILE1#>"},
        {"neither number nor address", "N:Nobody;No;;;\r\nORG:Nowhere\r\n", false,
            "<#FIRSTNAME#><No><#LASTNAME#><Nobody><#COMPANYNAME#><Nowhere>"},
        {"values that would read as tags or brackets",
            "N:#LASTNAME#;A<#VOIPOUTHOME1#>n;;;\r\nTEL;TYPE=CELL:<+49>#\r\n", true,
            "<#FIRSTNAME#><A#VOIPOUTHOME1#n><#LASTNAME#><#LASTNAME><+49#><#VOIPOUTMOBILE1#>"},
        {"a name over the cap is cut", "N:" + sLong + ";;;;\r\nTEL;TYPE=CELL:1\r\n", true, nullptr},
    };
    for (const TRecordCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TImportRecord record;
        // Goes through ContactFromVCard, so a case covers the whole way from the card's text to
        // the record.
        EXPECT_EQ(BuildOutlookRecord(ContactFromVCard(OutlookRecordCard(c.sLines)), record), c.bTaken);
        if (c.pszRecord != nullptr)
            EXPECT_EQ(ToTaggedText(record), c.pszRecord);
        else
            EXPECT_EQ(
                ToTaggedText(record), "<#LASTNAME#><" + sLong.substr(0, kMaxImportValueBytes) + "><1><#VOIPOUTMOBILE1#>");
    }
}

// The nineteen numbers of a contact as the address book writes them in a
// vCard, in the table's order, with the tag each one gets.
TEST(OutlookRecord, NumberTable)
{
    // The first text is the card's line up to the colon, the second the tag expected for it. The
    // row number is the index into phones and kOutlookPhoneTags, so the order of the rows matters.
    const std::pair<const char*, const char*> table[] = {
        {"TEL;TYPE=HOME,VOICE", "<#VOIPOUTHOME1#>"},
        {"TEL;TYPE=HOME,VOICE", "<#VOIPOUTHOME2#>"},
        {"TEL;TYPE=WORK,VOICE", "<#VOIPOUTOFFICE1#>"},
        {"TEL;TYPE=WORK,VOICE", "<#VOIPOUTOFFICE2#>"},
        {"TEL;TYPE=CELL", "<#VOIPOUTMOBILE1#>"},
        {"TEL;TYPE=HOME,FAX", "<#VOIPOUTFAX1#>"},
        {"TEL;TYPE=WORK,FAX", "<#VOIPOUTFAX2#>"},
        {"TEL;TYPE=\"X-EVOLUTION-ASSISTANT\"", "<#VOIPOUTOFFICE3#>"},
        {"TEL;TYPE=\"X-EVOLUTION-CALLBACK\"", "<#VOIPOUTOFFICE3#>"},
        {"TEL;TYPE=CAR", "<#VOIPOUTMOBILE2#>"},
        {"TEL;TYPE=\"X-EVOLUTION-COMPANY\"", "<#VOIPOUTOFFICE3#>"},
        {"TEL;TYPE=ISDN", "<#VOIPOUTHOME3#>"},
        {"TEL;TYPE=FAX", "<#VOIPOUTFAX3#>"},
        {"TEL;TYPE=VOICE", "<#VOIPOUTOFFICE3#>"},
        {"TEL;TYPE=PREF", "<#VOIPOUTOFFICE3#>"},
        {"TEL;TYPE=PAGER", "<#VOIPOUTOFFICE3#>"},
        {"TEL;TYPE=\"X-EVOLUTION-RADIO\"", "<#VOIPOUTOFFICE3#>"},
        {"TEL;TYPE=\"X-EVOLUTION-TELEX\"", "<#VOIPOUTOFFICE3#>"},
        {"TEL;TYPE=\"X-EVOLUTION-TTYTDD\"", "<#VOIPOUTOFFICE3#>"},
    };
    // The loop uses one index for the rows, the phones and the tags, so a row too few would be
    // read past the end.
    static_assert(std::size(table) == kAddressBookPhoneCount);
    // Each number alone; the second home and office numbers come after a
    // first one of their kind.
    for (size_t i = 0; i < kAddressBookPhoneCount; ++i) {
        SCOPED_TRACE(i);
        // The values run from +100 to +118, so a number that lands in another row's place fails
        // the check of phones[i].
        const std::string sNumber = "+" + std::to_string(100 + i);
        const bool bSecond
            = i == size_t(EAddressBookPhone::Home2) || i == size_t(EAddressBookPhone::Business2);
        std::string sLines;
        std::string sExpected;
        // The row before is the first number of the same kind. For i = 1 the card holds +1 and
        // +101, and the record must read <+1><#VOIPOUTHOME1#><+101><#VOIPOUTHOME2#>.
        if (bSecond) {
            sLines = std::string(table[i - 1].first) + ":+1\r\n";
            sExpected = std::string("<+1>") + table[i - 1].second;
        }
        sLines += std::string(table[i].first) + ":" + sNumber + "\r\n";
        sExpected += "<" + sNumber + ">" + table[i].second;
        const TAddressBookContact contact = ContactFromVCard(OutlookRecordCard(sLines));
        // Checks the place in the contact first, which tells a misread card from a wrong tag.
        EXPECT_EQ(contact.phones[i], sNumber);
        TImportRecord record;
        EXPECT_TRUE(BuildOutlookRecord(contact, record));
        EXPECT_EQ(ToTaggedText(record), sExpected);
        // Compares the tag table directly as well, without the record in between.
        EXPECT_EQ(GetNumberTagText(kOutlookPhoneTags[i]), table[i].second);
    }
}

TEST(OutlookRecord, ListAndOtherNamesOfTheCard)
{
    // The card has an address, yet it is the X-EVOLUTION-LIST line that makes it a list; the card
    // with only a name below stays a person.
    const TAddressBookContact list
        = ContactFromVCard(OutlookRecordCard("FN:Team\r\nX-EVOLUTION-LIST:TRUE\r\nEMAIL:a@example.org\r\n"));
    EXPECT_TRUE(list.bList);
    EXPECT_EQ(list.sFullName, "Team");
    EXPECT_FALSE(ContactFromVCard(OutlookRecordCard("FN:Ann\r\n")).bList);
    // Text that is no vCard gives an empty contact.
    EXPECT_TRUE(ContactFromVCard("no card at all").sFullName.empty());
}

} // namespace
} // namespace Zeq::Ng
