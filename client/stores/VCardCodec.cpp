// The vCard half of the contact file codec.
#include "client/stores/ContactFileCodec.h"

#include "client/stores/ExchangeNames.h"
#include "client/stores/HistoryFile.h"
#include "client/stores/language/LanguageNames.h"
#include "countries/Country.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace Zeq::Ng {
namespace {

using ECountry = CVoipCommonTypes::ECountry;

constexpr char kLineEnd[] = "\r\n";
// Parts of an ADR value past the seventh, which holds the country, are ignored.
constexpr int kMaxAddressParts = 7;

// The contact keeps its country as a plain integer, so any value can stand there; both the reader
// and the writer ask here before they treat it as set.
bool IsValidCountryValue(int32_t iCountry)
{
    return IsValidCountry(static_cast<ECountry>(iCountry));
}

std::string CountryName(int32_t iCountry)
{
    return GetCountryName(static_cast<ECountry>(iCountry), "Unknown");
}

// A value on one vCard line: line breaks, separators and the escape
// character itself escaped.
std::string Escape(std::string_view sValue)
{
    std::string sOut;
    for (size_t i = 0; i < sValue.size(); ++i) {
        const char c = sValue[i];
        switch (c) {
        case '\\': sOut += "\\\\"; break;
        case ',': sOut += "\\,"; break;
        case ';': sOut += "\\;"; break;
        // CR LF is one line break and gives one escape, not two; a lone CR or a lone LF gives the
        // same escape. The kind of line end is therefore lost, and Unescape turns each of them
        // into LF.
        case '\r':
            sOut += "\\n";
            if (i + 1 < sValue.size() && sValue[i + 1] == '\n')
                ++i;
            break;
        case '\n': sOut += "\\n"; break;
        default: sOut += c; break;
        }
    }
    return sOut;
}

// Undoes Escape: backslash and n (or N) give LF, a backslash before any other character gives that
// character. A single backslash at the very end has nothing to escape and is kept as it stands.
std::string Unescape(std::string_view sValue)
{
    std::string sOut;
    for (size_t i = 0; i < sValue.size(); ++i) {
        if (sValue[i] != '\\' || i + 1 == sValue.size()) {
            sOut += sValue[i];
            continue;
        }
        const char cNext = sValue[++i];
        sOut += (cNext == 'n' || cNext == 'N') ? '\n' : cNext;
    }
    return sOut;
}

// The escaped value cut at each separator that is not escaped; the parts
// are unescaped.
std::vector<std::string> SplitEscaped(std::string_view sValue, char cSeparator)
{
    // Starting with one empty part means that the result is never empty, so callers may take
    // front() even for an empty value. Two separators in a row give an empty part, which keeps the
    // later positions right.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < sValue.size(); ++i) {
        // An escaped pair is copied whole, backslash included, because the parts are unescaped
        // only after the cut. With ';' as separator, a\;b;c becomes the two parts "a;b" and "c";
        // unescaping first would have cut it into three.
        if (sValue[i] == '\\' && i + 1 < sValue.size()) {
            parts.back() += sValue.substr(i, 2);
            ++i;
        } else if (sValue[i] == cSeparator) {
            parts.emplace_back();
        } else {
            parts.back() += sValue[i];
        }
    }
    for (std::string& sPart : parts)
        sPart = Unescape(sPart);
    return parts;
}

// Strips spaces only, not tabs or line ends; text of nothing but spaces gives an empty string.
std::string TrimBlanks(const std::string& sText)
{
    const size_t uiStart = sText.find_first_not_of(' ');
    if (uiStart == std::string::npos)
        return {};
    return sText.substr(uiStart, sText.find_last_not_of(' ') - uiStart + 1);
}

// Cuts out every match in place. The search goes on from the position of the last cut, since the
// text behind it has moved up there. sPart must not be empty: an empty one is found at the same
// position again and again and the loop would not end.
void RemoveAll(std::string& sText, std::string_view sPart)
{
    for (size_t uiPos = sText.find(sPart); uiPos != std::string::npos; uiPos = sText.find(sPart, uiPos))
        sText.erase(uiPos, sPart.size());
}

// A birth date as yyyymmdd or yyyy-mm-dd; false for anything else and for
// values no calendar has.
bool ParseBirthDate(std::string_view sValue, TBirthDate& date)
{
    // Reads exactly uiCount digits from a fixed position. The bounds check comes before the
    // character is read, so a value that is too short fails instead of being read past its end.
    const auto digits = [&sValue](size_t uiFrom, size_t uiCount, int& iOut) {
        iOut = 0;
        for (size_t i = uiFrom; i < uiFrom + uiCount; ++i) {
            if (i >= sValue.size() || sValue[i] < '0' || sValue[i] > '9')
                return false;
            iOut = iOut * 10 + (sValue[i] - '0');
        }
        return true;
    };
    int iYear = 0;
    int iMonth = 0;
    int iDay = 0;
    // The dashes decide the layout: "1984-03-07" is read at positions 0, 5 and 8, "19840307" at 0,
    // 4 and 6, and both give 1984, 3, 7. Text after the day is ignored. The size test must come
    // first, as it guards the reads at 4 and 7.
    const bool bDashed = sValue.size() >= 10 && sValue[4] == '-' && sValue[7] == '-';
    const bool bRead = bDashed ? digits(0, 4, iYear) && digits(5, 2, iMonth) && digits(8, 2, iDay)
                               : digits(0, 4, iYear) && digits(4, 2, iMonth) && digits(6, 2, iDay);
    if (!bRead || iYear < 1 || iMonth < 1 || iMonth > 12 || iDay < 1 || iDay > 31)
        return false;
    // Written only when all three numbers have passed, so a refused value leaves the caller's date
    // as it was.
    date = {static_cast<uint16_t>(iYear), static_cast<uint16_t>(iMonth), static_cast<uint16_t>(iDay)};
    return true;
}

// Puts the number in the first slot that is empty or holds the same number with type 0. The second
// case joins two lines of one card: X-VOIP-PSTNNUMBER leaves its number in slot 0 with type 0, and
// a later TEL;HOME line with the same number gives that slot its type instead of filling a second
// one. With no such slot the number is dropped.
void TakeNumber(TContact& contact, int32_t iKind, const std::string& sNumber)
{
    for (int i = 0; i < TContact::kNumberSlots; ++i) {
        if (contact.numbers[i].empty() || (contact.numberTypes[i] == 0 && contact.numbers[i] == sNumber)) {
            contact.numberTypes[i] = iKind;
            contact.numbers[i] = sNumber;
            return;
        }
    }
}

// Takes the first slot without a number and drops the entry when all slots are in use.
void TakeForward(TContact& contact, bool bEnabled, const std::string& sNumber)
{
    for (int i = 0; i < TContact::kForwardSlots; ++i) {
        if (contact.forwardNumbers[i].empty()) {
            contact.forwardNumbers[i] = sNumber;
            contact.forwardEnabled[i] = bEnabled;
            return;
        }
    }
}

void TakeAddress(TContact& contact, std::string_view sValue)
{
    // The value has to arrive still escaped, so that a semicolon inside a street does not shift
    // the parts after it.
    const std::vector<std::string> parts = SplitEscaped(sValue, ';');
    for (size_t i = 0; i < parts.size() && i < kMaxAddressParts; ++i) {
        const std::string sPart = TrimBlanks(parts[i]);
        if (sPart.empty())
            continue;
        // Positions count from 1: 3 street, 4 city, 5 province, 7 country; the others are skipped.
        // The value ";;Main St;Berlin;;;Germany" sets street, city and country and leaves the
        // province alone. A field that is already set, by an earlier ADR or by a line of its own,
        // keeps its value.
        switch (i + 1) {
        case 3:
            if (contact.street.empty())
                contact.street = sPart;
            break;
        case 4:
            if (contact.city.empty())
                contact.city = sPart;
            break;
        case 5:
            if (contact.province.empty())
                contact.province = sPart;
            break;
        case 7:
            if (!IsValidCountryValue(contact.country))
                contact.country = ParseCountry(sPart);
            break;
        default:
            break;
        }
    }
}

int32_t Number(const std::string& sValue)
{
    return static_cast<int32_t>(ParseLeadingNumber(sValue));
}

// One row of the reader: its tag and what it does with the (escaped) value;
// false when its condition does not hold, so later rows are tried.
struct TVCardRow
{
    std::string sTag;
    std::function<bool(std::string_view sRaw, TContact& contact, TContactGroup& group)> apply;
};

// A text field that the first line of a card sets.
TVCardRow FirstWins(std::string sTag, std::string TContactFields::*pField)
{
    // Returning false when the field is set leaves the first value in place. An empty value is
    // accepted but leaves the field empty, so a later line for the same field can still fill it.
    return {std::move(sTag), [pField](std::string_view sRaw, TContact& contact, TContactGroup&) {
                if (!(contact.*pField).empty())
                    return false;
                contact.*pField = Unescape(sRaw);
                return true;
            }};
}

TVCardRow NumberOfKind(std::string sTag, int32_t iKind)
{
    // Accepts the line even when TakeNumber finds no slot for the number.
    return {std::move(sTag), [iKind](std::string_view sRaw, TContact& contact, TContactGroup&) {
                TakeNumber(contact, iKind, Unescape(sRaw));
                return true;
            }};
}

// The reader's table from tag to action. Tags are compared with the start of the line, case
// included. Each ends at its only colon and no two are equal, so no tag is the beginning of
// another and at most one row fits a line; a row that answers false therefore leaves the line
// without effect. A new tag without its colon would break this.
const std::vector<TVCardRow>& VCardRows()
{
    // Built once, on the first call, and constant afterwards. The actions capture only small
    // values and change nothing but the contact and group handed to them.
    static const std::vector<TVCardRow> s_rows = [] {
        std::vector<TVCardRow> rows;
        // The count goes into the group's number, and -1 takes the place of a parent; X-VOIP-GROUP
        // below stores a parent's number there instead.
        const auto groupCount = [](std::string_view sRaw, TContact&, TContactGroup& group) {
            group.number = Number(Unescape(sRaw));
            group.parentNumber = -1;
            return true;
        };
        rows.push_back({"X-GROUPCOUNT:", groupCount});
        // The writer's own form of the same line.
        rows.push_back({"X-VOIP-GROUPCOUNT:", groupCount});
        rows.push_back(FirstWins("N:", &TContactFields::userName));
        rows.push_back(FirstWins("FN:", &TContactFields::firstName));
        rows.push_back(FirstWins("MN:", &TContactFields::middleName));
        rows.push_back(FirstWins("LN:", &TContactFields::lastName));
        // Unlike the N: line these replace a user name that is already set, and they make the
        // contact an account. N: alone leaves the kind unchanged.
        for (const char* pszTag : {"X-VOIP-USERNAME:", "X-SKYPE-USERNAME:"}) {
            rows.push_back({pszTag, [](std::string_view sRaw, TContact& contact, TContactGroup&) {
                                contact.userName = Unescape(sRaw);
                                contact.kind = TContact::kAccount;
                                return true;
                            }});
        }
        // Both tags make the contact a phone contact and overwrite slot 0 with the number, type 0.
        // They differ in the user name: X-SKYPE-PSTNNUMBER replaces it, X-VOIP-PSTNNUMBER only
        // fills an empty one. As slot 0 is overwritten whatever it holds, the line belongs before
        // the card's TEL lines, which is where ExportVCard puts it.
        for (const bool bAlways : {false, true}) {
            rows.push_back({bAlways ? "X-SKYPE-PSTNNUMBER:" : "X-VOIP-PSTNNUMBER:",
                [bAlways](std::string_view sRaw, TContact& contact, TContactGroup&) {
                    const std::string sValue = Unescape(sRaw);
                    if (bAlways || contact.userName.empty())
                        contact.userName = sValue;
                    contact.kind = TContact::kPhone;
                    contact.numberTypes[0] = 0;
                    contact.numbers[0] = sValue;
                    return true;
                }});
        }
        rows.push_back(FirstWins("X-VOIP-DISPLAYNAME:", &TContactFields::displayName));
        rows.push_back(FirstWins("X-SKYPE-DISPLAYNAME:", &TContactFields::displayName));
        // 0 counts as not set here. This tag carries the name of the sex, the X-SKYPE-SEX tag
        // below carries its number.
        rows.push_back({"X-VOIP-SEX:", [](std::string_view sRaw, TContact& contact, TContactGroup&) {
                            if (contact.sex != 0)
                                return false;
                            contact.sex = ParseSexName(Unescape(sRaw));
                            return true;
                        }});
        rows.push_back({"X-SKYPE-SEX:", [](std::string_view sRaw, TContact& contact, TContactGroup&) {
                            if (contact.sex != 0)
                                return false;
                            contact.sex = Number(Unescape(sRaw));
                            return true;
                        }});
        // The test is whether the language held so far is a known one, so a later line can still
        // replace a value that is not. The country rows below work the same way.
        for (const char* pszTag : {"X-VOIP-LANGUAGE:", "X-SKYPE-LANGUAGE:"}) {
            rows.push_back({pszTag, [](std::string_view sRaw, TContact& contact, TContactGroup&) {
                                if (IsKnownLanguage(contact.language))
                                    return false;
                                contact.language = ParseLanguage(Unescape(sRaw));
                                return true;
                            }});
        }
        for (const char* pszTag : {"X-VOIP-COUNTRY:", "X-SKYPE-COUNTRY:"}) {
            rows.push_back({pszTag, [](std::string_view sRaw, TContact& contact, TContactGroup&) {
                                if (IsValidCountryValue(contact.country))
                                    return false;
                                contact.country = ParseCountry(Unescape(sRaw));
                                return true;
                            }});
        }
        rows.push_back(FirstWins("X-VOIP-PROVINCE:", &TContactFields::province));
        rows.push_back(FirstWins("X-SKYPE-PROVINCE:", &TContactFields::province));
        rows.push_back(FirstWins("X-VOIP-CITY:", &TContactFields::city));
        rows.push_back(FirstWins("X-SKYPE-CITY:", &TContactFields::city));
        // The year 1900 stands for a date not yet set. A value that ParseBirthDate refuses leaves
        // the date alone, so a later BDAY line gets its chance.
        rows.push_back({"BDAY:", [](std::string_view sRaw, TContact& contact, TContactGroup&) {
                            if (contact.birthDate.year != 1900)
                                return false;
                            ParseBirthDate(Unescape(sRaw), contact.birthDate);
                            return true;
                        }});
        for (const char* pszTag : {"EMAIL;TYPE=internet,pref:", "EMAIL;TYPE=internet:", "EMAIL:"})
            rows.push_back(FirstWins(pszTag, &TContactFields::email));
        rows.push_back(FirstWins("URL:", &TContactFields::homePage));
        rows.push_back(FirstWins("COMPANY:", &TContactFields::company));
        rows.push_back(FirstWins("ADR;TYPE=home:", &TContactFields::street));
        // Declined only when all four address fields are set; otherwise TakeAddress fills just the
        // gaps. It gets the raw value, because it must split before it unescapes.
        rows.push_back({"ADR:", [](std::string_view sRaw, TContact& contact, TContactGroup&) {
                            if (!contact.street.empty() && !contact.city.empty() && !contact.province.empty() &&
                                IsValidCountryValue(contact.country))
                                return false;
                            TakeAddress(contact, sRaw);
                            return true;
                        }});
        rows.push_back(FirstWins("X-VOIP-IN:", &TContactFields::voipInNumber));
        // Must stay in step with typeNames below: the same index in both names one kind of number.
        const std::pair<const char*, int32_t> numberFamilies[] = {
            {"TEL;HOME", TContact::kTypeHome}, {"TEL;WORK", TContact::kTypeOffice},
            {"TEL;CELL", TContact::kTypeMobile}, {"TEL;FAX", TContact::kTypeFax},
            {"X-VOIP-TEL;VOIP", TContact::kTypeVoip}};
        const char* const typeNames[] = {"home", "work", "cell", "fax", "voip"};
        // Four spellings for each kind. Index 0 gives "TEL;HOME;VOICE:", "TEL;HOME:",
        // "TEL;TYPE=home,voice:" and "TEL;TYPE=home:". Index 4 is the one kind whose typed form
        // begins with X-VOIP-TEL instead of TEL, so inserting a kind before it means changing that
        // test too.
        for (size_t i = 0; i < std::size(numberFamilies); ++i) {
            const auto& [pszPlain, iKind] = numberFamilies[i];
            const std::string sTyped = std::string(i == 4 ? "X-VOIP-TEL" : "TEL") + ";TYPE=" + typeNames[i];
            for (const std::string& sTag : {std::string(pszPlain) + ";VOICE:", std::string(pszPlain) + ":",
                     sTyped + ",voice:", sTyped + ":"}) {
                rows.push_back(NumberOfKind(sTag, iKind));
            }
        }
        // A STATUS=0 entry takes up a slot like an enabled one, but is kept as disabled, and
        // ExportVCard then leaves it out.
        for (const bool bEnabled : {true, false}) {
            rows.push_back({bEnabled ? "X-VOIP-FOWARD;STATUS=1:" : "X-VOIP-FOWARD;STATUS=0:",
                [bEnabled](std::string_view sRaw, TContact& contact, TContactGroup&) {
                    TakeForward(contact, bEnabled, Unescape(sRaw));
                    return true;
                }});
        }
        // The writer's own form: it writes enabled entries only.
        rows.push_back({"X-VOIP-FOWARD:", [](std::string_view sRaw, TContact& contact, TContactGroup&) {
                            TakeForward(contact, true, Unescape(sRaw));
                            return true;
                        }});
        // Only the part before the first unescaped comma is read as the parent's number. This row
        // and the two below replace earlier values, so the last such line of a card counts.
        rows.push_back({"X-VOIP-GROUP:", [](std::string_view sRaw, TContact&, TContactGroup& group) {
                            group.parentNumber = Number(SplitEscaped(sRaw, ',').front());
                            return true;
                        }});
        rows.push_back({"X-VOIP-GROUPNR:", [](std::string_view sRaw, TContact&, TContactGroup& group) {
                            group.number = Number(Unescape(sRaw));
                            return true;
                        }});
        rows.push_back({"X-VOIP-GROUPNAME:", [](std::string_view sRaw, TContact&, TContactGroup& group) {
                            group.name = Unescape(sRaw);
                            return true;
                        }});
        return rows;
    }();
    return s_rows;
}

// Collects the text of one card. Line escapes the value; Raw writes its text as it is, so whoever
// builds a line from several values must escape each one first. Take moves the text out and should
// be the last call.
class CVCardWriter
{
public:
    void Line(std::string_view sTag, std::string_view sValue)
    {
        m_sText.append(sTag).append(Escape(sValue)).append(kLineEnd);
    }
    void Raw(std::string_view sLine) { m_sText.append(sLine).append(kLineEnd); }
    void Append(std::string_view sText) { m_sText.append(sText); }
    std::string Take() { return std::move(m_sText); }

private:
    std::string m_sText;
};

} // namespace

// Brings a line to valid UTF-8 piece by piece, so a line that mixes UTF-8 and Windows-1252 letters
// comes out right: valid sequences are copied, and bytes that do not decode are taken as
// Windows-1252. A lone byte E9 becomes é, stored as C3 A9.
void ContactFileCodec::ConvertUtf8Letters(std::string& sLine)
{
    // Most lines are plain ASCII, which is UTF-8 already.
    if (std::all_of(sLine.begin(), sLine.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return;
    std::string sOut;
    sOut.reserve(sLine.size());
    size_t uiPos = 0;
    while (uiPos < sLine.size()) {
        const size_t uiStart = uiPos;
        const char32_t codePoint = Platform::NextUtf8CodePoint(sLine, uiPos);
        const std::string_view sBytes = std::string_view(sLine).substr(uiStart, uiPos - uiStart);
        // U+FFFD alone does not prove a decoding failure, since the text may contain that
        // character itself. Its own three bytes tell the two apart and are copied unchanged.
        if (codePoint == U'\uFFFD' && sBytes != "\xEF\xBF\xBD")
            sOut += Platform::Cp1252ToUtf8(sBytes);
        else
            sOut += sBytes;
    }
    sLine = std::move(sOut);
}

// Writes one card in an order the reader depends on, since ImportVCard acts on each line as it
// comes. sGroupText has two uses: the value of X-VOIP-GROUP when the group has a parent or a name,
// otherwise that of X-VOIP-GROUPCOUNT. sOut is replaced, not appended to.
void ContactFileCodec::ExportVCard(
    std::string& sOut, TContact contact, TContactGroup group, const std::string& sGroupText)
{
    CVCardWriter card;
    card.Raw("BEGIN:VCARD");
    card.Raw("VERSION:3.0");
    const bool bHasUserName = !contact.userName.empty();
    if (bHasUserName)
        card.Line("N:", contact.userName);
    // Without a first name the display name goes out as FN, and reading the card back then makes
    // it the first name.
    const std::string& sFirst = contact.firstName.empty() ? contact.displayName : contact.firstName;
    if (!sFirst.empty())
        card.Line("FN:", sFirst);
    if (!contact.middleName.empty())
        card.Line("MN:", contact.middleName);
    if (!contact.lastName.empty())
        card.Line("LN:", contact.lastName);
    // Must stay ahead of the X-VOIP-PSTNNUMBER line: the reader makes the contact an account here,
    // and the later line turns it into a phone contact.
    if (bHasUserName)
        card.Line("X-VOIP-USERNAME:", contact.userName);
    if (contact.kind != TContact::kAccount) {
        // The line that makes the reader take a phone contact: with the
        // first slot empty the first number there is stands for it, which
        // its own TEL line then finds again.
        const std::string sPstnNumber = contact.GetFirstNumber();
        if (!sPstnNumber.empty())
            card.Line("X-VOIP-PSTNNUMBER:", sPstnNumber);
        const std::string& sShown = contact.displayName.empty() ? contact.userName : contact.displayName;
        if (!sShown.empty())
            card.Line("X-VOIP-DISPLAYNAME:", sShown);
    }
    if (bHasUserName)
        card.Line("X-VOIP-SEX:", GetSexName(contact.sex));
    if (IsKnownLanguage(contact.language))
        card.Line("X-VOIP-LANGUAGE:", GetLanguageName(contact.language, "Unknown"));
    const bool bValidCountry = IsValidCountryValue(contact.country);
    if (bValidCountry)
        card.Line("X-VOIP-COUNTRY:", CountryName(contact.country));
    if (!contact.province.empty())
        card.Line("X-VOIP-PROVINCE:", contact.province);
    if (!contact.city.empty())
        card.Line("X-VOIP-CITY:", contact.city);
    if (bHasUserName) {
        char szDate[32];
        // Gives the form without dashes that ParseBirthDate reads: 1984, 3, 7 becomes 19840307.
        // Month and day need their leading zeros, because the reader takes them from fixed
        // positions.
        std::snprintf(szDate, sizeof szDate, "%d%.2d%.2d", contact.birthDate.year, contact.birthDate.month,
            contact.birthDate.day);
        card.Line("BDAY:", szDate);
    }
    if (!contact.email.empty())
        card.Line("EMAIL:", contact.email);
    if (!contact.homePage.empty())
        card.Line("URL:", contact.homePage);
    if (!contact.company.empty())
        card.Line("COMPANY:", contact.company);
    // The street has no line of its own, so this is the one place that carries it. City, province
    // and a valid country were written above, and the reader, which fills only gaps, keeps those.
    // Raw is used because Line would escape the semicolons between the parts.
    if (!contact.street.empty() || !contact.city.empty() || !contact.province.empty() || bValidCountry) {
        card.Raw("ADR:;;" + Escape(contact.street) + ";" + Escape(contact.city) + ";" + Escape(contact.province) +
                 ";;" + Escape(CountryName(contact.country)));
    }
    if (!contact.voipInNumber.empty())
        card.Line("X-VOIP-IN:", contact.voipInNumber);
    for (int i = 0; i < TContact::kNumberSlots; ++i) {
        if (contact.numbers[i].empty())
            continue;
        // A number of another type, such as 0, gets no TEL line. For a contact that is not an
        // account, the X-VOIP-PSTNNUMBER line above can still carry such a number.
        switch (contact.numberTypes[i]) {
        case TContact::kTypeHome: card.Line("TEL;HOME:", contact.numbers[i]); break;
        case TContact::kTypeOffice: card.Line("TEL;WORK:", contact.numbers[i]); break;
        case TContact::kTypeMobile: card.Line("TEL;CELL:", contact.numbers[i]); break;
        case TContact::kTypeFax: card.Line("TEL;FAX:", contact.numbers[i]); break;
        case TContact::kTypeVoip: card.Line("X-VOIP-TEL;VOIP:", contact.numbers[i]); break;
        default: break;
        }
    }
    for (int i = 0; i < TContact::kForwardSlots; ++i)
        if (contact.forwardEnabled[i] && !contact.forwardNumbers[i].empty())
            card.Line("X-VOIP-FOWARD:", contact.forwardNumbers[i]);
    // A parent number or a name marks a real group, written as up to three lines; a group number
    // of 0 is left out.
    if (group.parentNumber != 0 || !group.name.empty()) {
        if (!sGroupText.empty())
            card.Line("X-VOIP-GROUP:", sGroupText);
        if (group.number != 0)
            card.Line("X-VOIP-GROUPNR:", std::to_string(group.number));
        if (!group.name.empty())
            card.Line("X-VOIP-GROUPNAME:", group.name);
    } else if (!sGroupText.empty()) {
        card.Line("X-VOIP-GROUPCOUNT:", sGroupText);
    }
    card.Raw("END:VCARD");
    // The empty line keeps this card apart from whatever is written after it.
    card.Raw("");
    sOut = card.Take();
}

// Handles one line and tells the caller what it was. The caller passes the same contact and group
// for all lines of a card, as the rows rely on what earlier lines have set, and should start each
// card with fresh ones. kVCardValue is also the answer for lines that no row knows or takes.
int ContactFileCodec::ImportVCard(std::string sLine, TContact& contact, TContactGroup& group)
{
    // These parameters stand between tag and colon and would keep the line from matching:
    // "FN;CHARSET=UTF-8;ENCODING=8BIT:Ann" becomes "FN:Ann". It must happen before the rows are
    // tried.
    RemoveAll(sLine, ";CHARSET=UTF-8;ENCODING=8BIT");
    ConvertUtf8Letters(sLine);
    // A card's first and last lines stand on lines of their own: a value,
    // which follows its tag, never counts as one.
    const std::string_view sTrimmed = std::string_view(sLine).substr(std::min(sLine.find_first_not_of(" \t"), sLine.size()));
    // Leading spaces and tabs are forgiven for these two lines only; the rows below need their tag
    // at the very start. A line of nothing but blanks gives an empty view here and matches
    // neither.
    if (sTrimmed.starts_with("BEGIN:VCARD"))
        return kVCardBegin;
    if (sTrimmed.starts_with("END:VCARD"))
        return kVCardEnd;
    for (const TVCardRow& row : VCardRows()) {
        const std::string_view sTag = row.sTag;
        if (!std::string_view(sLine).starts_with(sTag))
            continue;
        if (row.apply(std::string_view(sLine).substr(sTag.size()), contact, group))
            break;
    }
    return kVCardValue;
}

} // namespace Zeq::Ng
