/*
 * Checks the text the codec writes and the records it reads back, first for vCards, then for the
 * contacts-file XML. Two helper readers play the caller's part: they cut a text at CR LF, hand the
 * lines to the codec one by one and act on its return value, because the codec only reports where
 * a contact begins or ends and leaves resetting and collecting to its caller. Tests of the writers
 * compare whole texts or lists of lines, so the spelling and order of lines are part of the
 * format. Round trips feed that text back in, while other tests pass hand-written lines. The codec
 * keeps its place within an XML contact in its own members, so the lines of one file must reach
 * one codec in order.
 */
#include "client/stores/ContactFileCodec.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Zeq::Ng {
namespace {

// Cuts only at the pair CR LF, so a lone "\n" stays inside its line. An empty line gives an empty
// string; text after the last CR LF is not returned but fails the check at the end. "a\r\n\r\n"
// gives "a" and "".
std::vector<std::string> Lines(const std::string& sText)
{
    std::vector<std::string> lines;
    size_t uiStart = 0;
    for (size_t uiEnd = sText.find("\r\n"); uiEnd != std::string::npos; uiEnd = sText.find("\r\n", uiStart)) {
        lines.push_back(sText.substr(uiStart, uiEnd - uiStart));
        uiStart = uiEnd + 2;
    }
    EXPECT_EQ(uiStart, sText.size()) << "every line ends with CR LF";
    return lines;
}

// Reads a file the way the contacts file does: empty lines skipped, a new
// card resets the records, an ended card is collected.
std::vector<std::pair<TContact, TContactGroup>> ReadVCards(ContactFileCodec& codec, const std::string& sText)
{
    std::vector<std::pair<TContact, TContactGroup>> cards;
    TContact contact;
    TContactGroup group;
    for (const std::string& sLine : Lines(sText)) {
        if (sLine.empty())
            continue;
        switch (codec.ImportVCard(sLine, contact, group)) {
        case ContactFileCodec::kVCardBegin:
            // Reset leaves the birth date alone, so without the next line a card that has no BDAY
            // would inherit the date of the card before it.
            contact.Reset();
            contact.birthDate = {1900, 1, 1};
            group.Reset();
            break;
        case ContactFileCodec::kVCardEnd:
            // Stores copies, so the reset at the next BEGIN cannot touch a collected card. A card
            // that never reaches its END line is not collected.
            cards.emplace_back(contact, group);
            break;
        default:
            break;
        }
    }
    return cards;
}

// Reads contacts-file lines into one working record, which is copied out at a closing tag and
// emptied for the next contact. A line the codec does not take also empties it, so nothing from
// before such a line leaks into a later contact.
std::vector<TContact> ReadXml(ContactFileCodec& codec, const std::string& sText)
{
    std::vector<TContact> contacts;
    TContact contact;
    // A newly constructed record is not an empty one: its status is 1 and its number types are 1
    // to 5. The reset makes the first contact start like the later ones.
    contact.Reset();
    for (const std::string& sLine : Lines(sText)) {
        switch (codec.ImportContactGroupsXml(sLine, contact)) {
        case ContactFileCodec::kXmlEndAccount:
        case ContactFileCodec::kXmlEndPhone:
            contacts.push_back(contact);
            contact.Reset();
            break;
        case ContactFileCodec::kXmlOther:
            contact.Reset();
            break;
        default:
            break;
        }
    }
    return contacts;
}

TEST(VCardTest, WritesTheLinesOfAnAccountContact)
{
    ContactFileCodec codec;
    TContact contact;
    contact.kind = 1;
    contact.userName = "anna";
    std::string sCard;
    codec.ExportVCard(sCard, contact, {}, "");
    EXPECT_EQ(sCard, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:anna\r\nX-VOIP-USERNAME:anna\r\nX-VOIP-SEX:Unknown\r\n"
                     "BDAY:19000101\r\nEND:VCARD\r\n\r\n");

    // With neither user name nor number, a phone contact is still written under its display name,
    // and it gets no sex or birthday line. Reusing sCard also shows that the writer replaces the
    // old text instead of appending to it.
    TContact nameless;
    nameless.kind = 2;
    nameless.displayName = "Shown";
    codec.ExportVCard(sCard, nameless, {}, "");
    EXPECT_EQ(sCard,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Shown\r\nX-VOIP-DISPLAYNAME:Shown\r\nEND:VCARD\r\n\r\n");
}

TEST(VCardTest, WritesEveryLineInItsOrder)
{
    ContactFileCodec codec;
    TContact contact;
    contact.kind = 1;
    contact.userName = "anna";
    contact.firstName = "Anna";
    contact.middleName = "B.";
    contact.lastName = "Smith";
    contact.sex = 2;
    // The letters "de": 0x64 * 256 + 0x65. The card carries the language's English name, and the
    // reader has to turn "German" back into the same number.
    contact.language = 0x6465;
    contact.country = 276;
    contact.province = "Berlin";
    contact.city = "Berlin";
    contact.street = "Hauptstr. 1";
    contact.birthDate = {1975, 3, 21};
    contact.email = "anna@example.org";
    contact.homePage = "https://example.org";
    contact.company = "Acme; Sons, Ltd";
    contact.voipInNumber = "+4930555";
    // The last two types are swapped against their slots, so a writer that took the tag from the
    // slot instead of the type would fail here.
    contact.numberTypes = {1, 2, 3, 5, 4};
    contact.numbers = {"+49301", "+49302", "+49171", "+49309", "+49308"};
    // One entry for each case: enabled with a number is written, disabled with a number is not,
    // and enabled without a number is not. That leaves a single forward line.
    contact.forwardEnabled = {true, false, true};
    contact.forwardNumbers = {"+49170", "+49171", ""};
    std::string sCard;
    // The group text "1,x" is a value like the others, so its comma is escaped. On reading, the
    // number before the comma becomes the group's parent number, which is how {3, 1, "Friends"}
    // comes back whole.
    codec.ExportVCard(sCard, contact, {3, 1, "Friends"}, "1,x");
    EXPECT_EQ(Lines(sCard),
        (std::vector<std::string> {"BEGIN:VCARD", "VERSION:3.0", "N:anna", "FN:Anna", "MN:B.", "LN:Smith",
            "X-VOIP-USERNAME:anna", "X-VOIP-SEX:Female", "X-VOIP-LANGUAGE:German", "X-VOIP-COUNTRY:Germany",
            "X-VOIP-PROVINCE:Berlin", "X-VOIP-CITY:Berlin", "BDAY:19750321", "EMAIL:anna@example.org",
            "URL:https://example.org", "COMPANY:Acme\\; Sons\\, Ltd", "ADR:;;Hauptstr. 1;Berlin;Berlin;;Germany",
            "X-VOIP-IN:+4930555", "TEL;HOME:+49301", "TEL;WORK:+49302", "TEL;CELL:+49171", "TEL;FAX:+49309",
            "X-VOIP-TEL;VOIP:+49308", "X-VOIP-FOWARD:+49170", "X-VOIP-GROUP:1\\,x", "X-VOIP-GROUPNR:3",
            "X-VOIP-GROUPNAME:Friends", "END:VCARD", ""}));

    // What the writer writes, the reader reads.
    const auto cards = ReadVCards(codec, sCard);
    // Must be an ASSERT: the test has to stop here when no card was read, since cards[0] would
    // then be out of range.
    ASSERT_EQ(cards.size(), 1u);
    // A card starts from a reset record, and only enabled forward entries
    // are written.
    TContact expected = contact;
    expected.status = 0;
    expected.phoneNrInfoTypes.fill(0);
    expected.forwardEnabled = {true, false, false};
    expected.forwardNumbers = {"+49170", "", ""};
    EXPECT_EQ(cards[0].first, expected);
    // Needs a check of its own because the comparison of contacts leaves out voipInNumber.
    EXPECT_EQ(cards[0].first.voipInNumber, "+4930555");
    EXPECT_EQ(cards[0].second, (TContactGroup {3, 1, "Friends"}));
}

TEST(VCardTest, APhoneContactComesBackWithItsOwnNumber)
{
    ContactFileCodec codec;
    TContact phone;
    phone.kind = 2;
    phone.userName = "Bob";
    // Type 0 in the first slot marks a number without a telephone type. It travels only in the
    // PSTNNUMBER line, so the one TEL line belongs to the mobile number.
    phone.numberTypes = {0, 3, 0, 0, 0};
    phone.numbers = {"+4930777", "+49171777", "", "", ""};
    std::string sCard;
    codec.ExportVCard(sCard, phone, {}, "");
    const std::vector<std::string> lines = Lines(sCard);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "X-VOIP-PSTNNUMBER:+4930777"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "X-VOIP-DISPLAYNAME:Bob"), lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& s) { return s.starts_with("TEL"); }), 1);

    const auto cards = ReadVCards(codec, sCard);
    ASSERT_EQ(cards.size(), 1u);
    const TContact& read = cards[0].first;
    EXPECT_EQ(read.kind, 2u);
    EXPECT_EQ(read.userName, "Bob");
    EXPECT_EQ(read.numberTypes[0], 0);
    EXPECT_EQ(read.numbers[0], "+4930777");
    EXPECT_EQ(read.numberTypes[1], 3);
    EXPECT_EQ(read.numbers[1], "+49171777");
    // The source had no display name; the writer filled that line from the user name, so the
    // record read back differs from the original here.
    EXPECT_EQ(read.displayName, "Bob");
}

TEST(VCardTest, APhoneContactWithAnEmptyFirstSlotStaysAPhoneContact)
{
    ContactFileCodec codec;
    TContact phone;
    phone.kind = 2;
    phone.userName = "Dora";
    phone.numberTypes = {1, 2, 3, 4, 5};
    phone.numbers = {"", "+4930222", "", "", "+4930555"};
    std::string sCard;
    codec.ExportVCard(sCard, phone, {}, "");
    const std::vector<std::string> lines = Lines(sCard);
    // With slot 0 empty, the first number found further on serves as the contact's own number.
    // Without this line the reader would have nothing to tell it from an account contact.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "X-VOIP-PSTNNUMBER:+4930222"), lines.end());

    const auto cards = ReadVCards(codec, sCard);
    ASSERT_EQ(cards.size(), 1u);
    const TContact& read = cards[0].first;
    EXPECT_EQ(read.kind, 2u);
    EXPECT_EQ(read.userName, "Dora");
    // The slots close up on reading. The PSTNNUMBER line puts +4930222 into slot 0, the TEL;WORK
    // line with the same number only gives that slot type 2, and the fax number takes the next
    // free slot, 1 instead of 4.
    EXPECT_EQ(read.numbers, (std::array<std::string, 5> {"+4930222", "+4930555", "", "", ""}));
    EXPECT_EQ(read.numberTypes[0], 2);
    EXPECT_EQ(read.numberTypes[1], 5);
}

TEST(VCardTest, ReadsUtf8AndOlderWindows1252Letters)
{
    ContactFileCodec codec;
    TContact contact;
    TContactGroup group;
    codec.ImportVCard("N;CHARSET=UTF-8;ENCODING=8BIT:M\xC3\xBCller", contact, group);
    EXPECT_EQ(contact.userName, "M\xC3\xBCller");
    TContact older;
    // Neither byte is valid UTF-8 here, so each is read as Windows-1252: 0xFC is "ü" and 0x80 is
    // the euro sign, which takes three bytes in UTF-8.
    codec.ImportVCard("N:M\xFCller \x80", older, group);
    EXPECT_EQ(older.userName, "M\xC3\xBCller \xE2\x82\xAC");
    // The choice is made per sequence, not per line. The valid three-byte character at the start
    // stays, while the final 0xC3, a lead byte with nothing after it, becomes the letter it stands
    // for in Windows-1252, 0xC3 0x83.
    std::string sLine = "\xEF\xBF\xBD ok \xC3";
    ContactFileCodec::ConvertUtf8Letters(sLine);
    EXPECT_EQ(sLine, "\xEF\xBF\xBD ok \xC3\x83");
}

TEST(VCardTest, ReadsEveryTelephoneTag)
{
    struct Case
    {
        const char* pszLine;
        // The number type expected in slot 0, or -1 when the tag is not recognised. Tags match
        // exactly, upper and lower case included, and an unknown one is still reported as a plain
        // value line.
        int32_t iKind;
    };
    const Case cases[] = {
        {"TEL;HOME;VOICE:1", 1}, {"TEL;HOME:1", 1}, {"TEL;TYPE=home,voice:1", 1}, {"TEL;TYPE=home:1", 1},
        {"TEL;WORK;VOICE:1", 2}, {"TEL;WORK:1", 2}, {"TEL;TYPE=work,voice:1", 2}, {"TEL;TYPE=work:1", 2},
        {"TEL;CELL;VOICE:1", 3}, {"TEL;CELL:1", 3}, {"TEL;TYPE=cell,voice:1", 3}, {"TEL;TYPE=cell:1", 3},
        {"TEL;FAX;VOICE:1", 5}, {"TEL;FAX:1", 5}, {"TEL;TYPE=fax,voice:1", 5}, {"TEL;TYPE=fax:1", 5},
        {"X-VOIP-TEL;VOIP;VOICE:1", 4}, {"X-VOIP-TEL;VOIP:1", 4}, {"X-VOIP-TEL;TYPE=voip,voice:1", 4},
        {"X-VOIP-TEL;TYPE=voip:1", 4},
        {"TEL;HOME;PREF:1", -1}, {"TEL:1", -1}, {"tel;home:1", -1}, {"TEL;TYPE=HOME:1", -1},
    };
    ContactFileCodec codec;
    for (const Case& c : cases) {
        TContact contact;
        contact.Reset();
        TContactGroup group;
        EXPECT_EQ(codec.ImportVCard(c.pszLine, contact, group), ContactFileCodec::kVCardValue);
        if (c.iKind < 0) {
            EXPECT_TRUE(contact.numbers[0].empty()) << c.pszLine;
        } else {
            EXPECT_EQ(contact.numbers[0], "1") << c.pszLine;
            EXPECT_EQ(contact.numberTypes[0], c.iKind) << c.pszLine;
        }
    }

    // A number equal to the phone contact's own number takes its slot; a
    // sixth number is dropped.
    TContact contact;
    contact.Reset();
    TContactGroup group;
    // Slot 0 gets +4930 without a type, slot 1 the mobile number. TEL;HOME repeats +4930, so it
    // sets slot 0 to type 1 and uses no new slot; 3, 4 and 5 fill slots 2 to 4, and 6 finds none
    // free.
    for (const char* pszLine : {"X-VOIP-PSTNNUMBER:+4930", "TEL;CELL:+49171", "TEL;HOME:+4930", "TEL;WORK:3",
             "TEL;WORK:4", "TEL;WORK:5", "TEL;WORK:6"})
        codec.ImportVCard(pszLine, contact, group);
    EXPECT_EQ(contact.numbers, (std::array<std::string, 5> {"+4930", "+49171", "3", "4", "5"}));
    EXPECT_EQ(contact.numberTypes, (std::array<int32_t, 5> {1, 3, 2, 2, 2}));
}

TEST(VCardTest, SplitsAddressesAndReadsDates)
{
    ContactFileCodec codec;
    TContact contact;
    contact.Reset();
    TContactGroup group;
    // The parts are box, extension, street, city, province, zip code and country; an eighth is
    // ignored. The escaped semicolon does not split the street, and the blanks around it are
    // trimmed.
    codec.ImportVCard("ADR:box;ext; Main St\\; 5 ;Town;;zip;Germany;extra", contact, group);
    EXPECT_EQ(contact.street, "Main St; 5");
    EXPECT_EQ(contact.city, "Town");
    EXPECT_TRUE(contact.province.empty());
    EXPECT_EQ(contact.country, 276);
    // A second address only fills gaps: the street keeps its first value, while the province,
    // empty so far, is taken.
    codec.ImportVCard("ADR:;;Other;Place;Region;;Unknown", contact, group);
    EXPECT_EQ(contact.street, "Main St; 5");
    EXPECT_EQ(contact.province, "Region");

    TContact home;
    home.Reset();
    // With a TYPE parameter the value is not split; all of it goes into the street.
    codec.ImportVCard("ADR;TYPE=home:a;b;c", home, group);
    EXPECT_EQ(home.street, "a;b;c");

    struct Case
    {
        const char* pszValue;
        TBirthDate date;
    };
    // Both spellings of a date are read. Month 13, day 32, a value that is too short and one
    // without digits leave the record at its initial 1900-01-01.
    const Case dates[] = {
        {"19750321", {1975, 3, 21}}, {"1975-03-21", {1975, 3, 21}}, {"19751321", {1900, 1, 1}},
        {"1975-02-32", {1900, 1, 1}}, {"1975", {1900, 1, 1}}, {"abcdefgh", {1900, 1, 1}},
    };
    for (const Case& c : dates) {
        TContact dated;
        dated.Reset();
        codec.ImportVCard(std::string("BDAY:") + c.pszValue, dated, group);
        EXPECT_EQ(dated.birthDate, c.date) << c.pszValue;
    }
    // The first birthday wins. A caller reusing a record must therefore put 1900-01-01 back before
    // the next card, or the old date would stay.
    TContact twice;
    twice.Reset();
    codec.ImportVCard("BDAY:19750321", twice, group);
    codec.ImportVCard("BDAY:19800101", twice, group);
    EXPECT_EQ(twice.birthDate, (TBirthDate {1975, 3, 21}));
}

TEST(VCardTest, ReadsTheOtherRows)
{
    ContactFileCodec codec;
    TContact contact;
    contact.Reset();
    TContactGroup group;
    // Rows compete for the same field here. The user name row overrides both N rows and makes the
    // contact an account, whereas the first language and the first e-mail address stay. A forward
    // row with STATUS=0 still uses up its slot, so "+2" lands in slot 1.
    const char* lines[] = {"N:first", "N:second", "X-SKYPE-USERNAME:skype", "FN:Anna", "X-VOIP-SEX:female",
        "X-SKYPE-SEX:2", "X-VOIP-LANGUAGE:English", "X-SKYPE-LANGUAGE:de", "X-SKYPE-COUNTRY:fr",
        "EMAIL;TYPE=internet:a@b", "EMAIL:c@d", "X-VOIP-FOWARD;STATUS=0:+1", "X-VOIP-FOWARD;STATUS=1:+2",
        "X-GROUPCOUNT:4", "X-VOIP-GROUP:7,ignored", "X-VOIP-GROUPNAME:Work", "VERSION:3.0", "NOTE:x"};
    for (const char* pszLine : lines)
        EXPECT_EQ(codec.ImportVCard(pszLine, contact, group), ContactFileCodec::kVCardValue) << pszLine;
    EXPECT_EQ(contact.userName, "skype");
    EXPECT_EQ(contact.kind, 1u);
    EXPECT_EQ(contact.firstName, "Anna");
    EXPECT_EQ(contact.sex, 2); // "female" is not a sex name; the Skype line then sets it
    EXPECT_EQ(contact.language, 0x656Eu);
    EXPECT_EQ(contact.country, 250);
    EXPECT_EQ(contact.email, "a@b");
    EXPECT_EQ(contact.forwardEnabled, (std::array<bool, 3> {false, true, false}));
    EXPECT_EQ(contact.forwardNumbers[1], "+2");
    EXPECT_EQ(group, (TContactGroup {4, 7, "Work"}));
    EXPECT_EQ(codec.ImportVCard("  BEGIN:VCARD", contact, group), ContactFileCodec::kVCardBegin);
    EXPECT_EQ(codec.ImportVCard("END:VCARD", contact, group), ContactFileCodec::kVCardEnd);
}

TEST(VCardTest, AValueCannotEndOrInjectACard)
{
    ContactFileCodec codec;
    TContact contact;
    contact.kind = 2;
    // Written raw, this name would close the card and open a second one. Each CR LF becomes the
    // escape "\n" instead and comes back as a bare line feed, so two copies of the text give two
    // cards.
    contact.userName = "x\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:evil";
    contact.company = "a\\b;c,d\ne";
    std::string sCard;
    codec.ExportVCard(sCard, contact, {}, "");
    const auto cards = ReadVCards(codec, sCard + sCard);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].first.userName, "x\nEND:VCARD\nBEGIN:VCARD\nN:evil");
    EXPECT_EQ(cards[0].first.company, "a\\b;c,d\ne");
    // Only the leading tag goes: a value holding its own tag keeps it.
    TContact tagged;
    tagged.Reset();
    TContactGroup group;
    codec.ImportVCard("N:N:inner", tagged, group);
    EXPECT_EQ(tagged.userName, "N:inner");
}

TEST(ContactsXmlTest, WritesTheElementLines)
{
    ContactFileCodec codec;
    TContact account;
    account.kind = 1;
    account.userName = "anna";
    std::string sElement;
    codec.ExportContactGroupsXml(sElement, account, {}, "");
    EXPECT_EQ(sElement, "      <contact type=\"1\">anna\r\n      </contact>\r\n");

    TContact phone;
    phone.kind = 2;
    phone.userName = "Bob & Co <x>";
    // Bits 1 and 2, that is groups 1 and 2. The mask becomes the type of the inner contactgroup
    // element, while the outer one carries the group text "3".
    phone.groupMask = 6;
    // Types are renumbered in the file: fax 5 is written as 4, VoIP 4 as 5, and 0 as 6; 1 stays 1.
    // The slot without a number writes no line.
    phone.numberTypes = {5, 4, 0, 1, 1};
    phone.numbers = {"+1", "+2", "+3", "", "+5"};
    codec.ExportContactGroupsXml(sElement, phone, {0, 0, "Friends"}, "3");
    EXPECT_EQ(sElement, "     <contactgroup type=\"3\">Friends</contactgroup>\r\n"
                        "      <contact type=\"2\">Bob &amp; Co &lt;x&gt;\r\n"
                        "        <phone type=\"4\">+1</phone>\r\n"
                        "        <phone type=\"5\">+2</phone>\r\n"
                        "        <phone type=\"6\">+3</phone>\r\n"
                        "        <phone type=\"1\">+5</phone>\r\n"
                        "        <contactgroup type=\"6\">Friends</contactgroup>\r\n"
                        "      </contact>\r\n");

    // An empty first slot keeps the phone contact and the numbers behind it.
    TContact gap;
    gap.kind = 2;
    gap.userName = "dora";
    gap.numberTypes = {1, 3, 2, 4, 5};
    gap.numbers = {"", "+49171", "", "+4930", ""};
    codec.ExportContactGroupsXml(sElement, gap, {}, "");
    EXPECT_EQ(sElement, "      <contact type=\"2\">dora\r\n"
                        "        <phone type=\"3\">+49171</phone>\r\n"
                        "        <phone type=\"5\">+4930</phone>\r\n"
                        "      </contact>\r\n");

    // The element's type depends on there being a number: a phone contact without one is written
    // as type 1, the type of an account contact.
    TContact emptyPhone;
    emptyPhone.kind = 2;
    emptyPhone.userName = "carl";
    codec.ExportContactGroupsXml(sElement, emptyPhone, {}, "");
    EXPECT_EQ(sElement, "      <contact type=\"1\">carl\r\n      </contact>\r\n");
    codec.ExportContactGroupsXml(sElement, TContact(), {}, "");
    EXPECT_EQ(sElement, "");
}

TEST(ContactsXmlTest, ReadsWhatTheWriterWrites)
{
    ContactFileCodec codec;
    TContact phone;
    phone.kind = 2;
    // The line break is dropped and the angle brackets become entities, so the name stays on one
    // line and cannot pass for a closing tag. The six blanks remain in the name.
    phone.userName = "Bob & Co\r\n      </contact>";
    phone.numberTypes = {1, 2, 3, 5, 4};
    phone.numbers = {"+1", "+2", "+3", "+4", "+5"};
    TContact account;
    account.kind = 1;
    account.userName = "anna";
    std::string sPhone;
    std::string sAccount;
    codec.ExportContactGroupsXml(sPhone, phone, {}, "");
    codec.ExportContactGroupsXml(sAccount, account, {}, "");
    const auto contacts = ReadXml(codec, sPhone + sAccount);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].kind, 2u);
    EXPECT_EQ(contacts[0].userName, "Bob & Co      </contact>");
    // The last two types, 5 and 4, are exchanged on writing and again on reading, so they return
    // unchanged.
    EXPECT_EQ(contacts[0].numberTypes, phone.numberTypes);
    EXPECT_EQ(contacts[0].numbers, phone.numbers);
    EXPECT_EQ(contacts[1].kind, 1u);
    EXPECT_EQ(contacts[1].userName, "anna");
}

TEST(ContactsXmlTest, ReadsLinesByTheirTags)
{
    ContactFileCodec codec;
    TContact contact;
    contact.Reset();
    EXPECT_EQ(codec.ImportContactGroupsXml("      </contact>", contact), ContactFileCodec::kXmlOther);
    EXPECT_EQ(codec.ImportContactGroupsXml("      <contact type=\"1\">", contact), ContactFileCodec::kXmlOther);
    EXPECT_TRUE(contact.userName.empty());
    EXPECT_EQ(codec.ImportContactGroupsXml("      <contact type=\"2\">Bob", contact), ContactFileCodec::kXmlTaken);
    // The contact line alone does not set the kind; the codec remembers the type in contactType,
    // and the record has kind 2 once the phone lines are read.
    EXPECT_EQ(contact.kind, 0u);
    const std::pair<const char*, int32_t> phones[] = {{"        <phone type=\"4\">1</phone>", 5},
        {"        <phone type=\"5\">2</phone>", 4}, {"        <phone type=\"6\">3</phone>", 0},
        {"        <phone type=\"1\">4</phone>", 1}, {"        <phone type=\"2\">5</phone>", 2}};
    for (const auto& [pszLine, iKind] : phones) {
        EXPECT_EQ(codec.ImportContactGroupsXml(pszLine, contact), ContactFileCodec::kXmlTaken);
        // The index has already moved on to the next free slot when the call returns, so the
        // number just read is one below it.
        EXPECT_EQ(contact.numberTypes[codec.phoneIndex - 1], iKind) << pszLine;
    }
    // A sixth phone line keeps the contact and changes nothing.
    const TContact before = contact;
    EXPECT_EQ(codec.ImportContactGroupsXml("        <phone type=\"3\">6</phone>", contact), ContactFileCodec::kXmlTaken);
    EXPECT_EQ(contact, before);
    EXPECT_EQ(contact.kind, 2u);
    EXPECT_EQ(codec.ImportContactGroupsXml("      </contact>", contact), ContactFileCodec::kXmlEndPhone);
    // Another indentation is recognised but its tag stays in the value.
    EXPECT_EQ(codec.ImportContactGroupsXml("<contact type=\"1\">x", contact), ContactFileCodec::kXmlTaken);
    EXPECT_EQ(contact.userName, "<contact type=\"1\">x");
    EXPECT_EQ(codec.ImportContactGroupsXml("<voip>", contact), ContactFileCodec::kXmlOther);
}

} // namespace
} // namespace Zeq::Ng
