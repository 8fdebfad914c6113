// The contacts-file XML half of the contact file codec: written and read
// line by line, the reader recognising the writer's lines.
#include "client/stores/ContactFileCodec.h"

namespace Zeq::Ng {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr std::string_view kContactEnd = "</contact>";
constexpr std::string_view kPhoneEnd = "</phone>";
constexpr std::string_view kContactIndent = "      ";
constexpr std::string_view kPhoneIndent = "        ";

// XML type of each number kind (0 none, 1 home, 2 office, 3 mobile, 4 VoIP,
// 5 fax) and the kind of each XML type 1 to 6.
constexpr int kXmlTypeOfKind[] = {6, 1, 2, 3, 5, 4};
constexpr int32_t kKindOfXmlType[] = {0, 1, 2, 3, 5, 4, 0};

// A value in an element: the five markup characters as entities, line
// breaks dropped.
std::string Escape(std::string_view sValue)
{
    std::string sOut;
    for (char c : sValue) {
        switch (c) {
        case '&': sOut += "&amp;"; break;
        case '<': sOut += "&lt;"; break;
        case '>': sOut += "&gt;"; break;
        case '"': sOut += "&quot;"; break;
        case '\'': sOut += "&apos;"; break;
        case '\r':
        case '\n': break;
        default: sOut += c; break;
        }
    }
    return sOut;
}

std::string Unescape(std::string_view sValue)
{
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string sOut;
    for (size_t i = 0; i < sValue.size();) {
        bool bReplaced = false;
        if (sValue[i] == '&') {
            for (const auto& [sEntity, c] : kEntities) {
                if (sValue.substr(i).starts_with(sEntity)) {
                    sOut += c;
                    i += sEntity.size();
                    bReplaced = true;
                    break;
                }
            }
        }
        if (!bReplaced)
            sOut += sValue[i++];
    }
    return sOut;
}

void RemoveAll(std::string& sText, std::string_view sPart)
{
    for (size_t uiPos = sText.find(sPart); uiPos != std::string::npos; uiPos = sText.find(sPart, uiPos))
        sText.erase(uiPos, sPart.size());
}

std::string ContactTag(int iType)
{
    return "<contact type=\"" + std::to_string(iType) + "\">";
}

std::string PhoneTag(int iType)
{
    return "<phone type=\"" + std::to_string(iType) + "\">";
}

} // namespace

void ContactFileCodec::ExportContactGroupsXml(
    std::string& sOut, TContact contact, TContactGroup group, const std::string& sGroupText)
{
    std::string sText;
    if (!sGroupText.empty()) {
        sText += "     <contactgroup type=\"" + Escape(sGroupText) + "\">" + Escape(group.name) + "</contactgroup>" +
                 kLineEnd;
    }
    // A phone contact is one with any number: each number is written under
    // its own kind, so an empty first slot neither turns the contact into an
    // account contact nor drops the numbers behind it.
    const bool bPhoneContact = contact.kind == TContact::kPhone && !contact.GetFirstNumber().empty();
    if (bPhoneContact || !contact.userName.empty()) {
        sText.append(kContactIndent).append(ContactTag(bPhoneContact ? 2 : 1)).append(Escape(contact.userName));
        sText += kLineEnd;
        for (int i = 0; bPhoneContact && i < TContact::kNumberSlots; ++i) {
            if (contact.numbers[i].empty())
                continue;
            const int32_t iKind = contact.numberTypes[i];
            const int iType = (iKind >= 0 && iKind < static_cast<int32_t>(std::size(kXmlTypeOfKind)))
                                  ? kXmlTypeOfKind[iKind]
                                  : 6;
            sText.append(kPhoneIndent).append(PhoneTag(iType)).append(Escape(contact.numbers[i]));
            sText.append(kPhoneEnd).append(kLineEnd);
        }
        if (contact.groupMask > 1 && !group.name.empty()) {
            sText.append(kPhoneIndent).append("<contactgroup type=\"" + std::to_string(contact.groupMask) + "\">");
            sText.append(Escape(group.name)).append("</contactgroup>").append(kLineEnd);
        }
        sText.append(kContactIndent).append(kContactEnd).append(kLineEnd);
    }
    sOut = std::move(sText);
}

int ContactFileCodec::ImportContactGroupsXml(std::string sLine, TContact& contact)
{
    ConvertUtf8Letters(sLine);
    if (sLine.find(kContactEnd) != std::string::npos) {
        RemoveAll(sLine, kContactEnd);
        if (contactType == 1)
            return kXmlEndAccount;
        if (contactType == 2)
            return kXmlEndPhone;
    }
    for (const int iType : {1, 2}) {
        const std::string sTag = ContactTag(iType);
        if (sLine.find(sTag) == std::string::npos)
            continue;
        RemoveAll(sLine, std::string(kContactIndent) + sTag);
        if (sLine.empty())
            return kXmlOther;
        contact.userName = Unescape(sLine);
        if (iType == 1)
            contact.kind = TContact::kAccount;
        phoneIndex = 0;
        contactType = iType;
        return kXmlTaken;
    }
    for (int iType = 1; iType <= 6; ++iType) {
        const std::string sTag = PhoneTag(iType);
        if (sLine.find(sTag) == std::string::npos)
            continue;
        RemoveAll(sLine, std::string(kPhoneIndent) + sTag);
        RemoveAll(sLine, kPhoneEnd);
        if (sLine.empty())
            return kXmlOther;
        contact.kind = TContact::kPhone;
        // The record has five number slots; further phone lines are dropped.
        if (phoneIndex >= 0 && phoneIndex < TContact::kNumberSlots) {
            contact.numberTypes[phoneIndex] = kKindOfXmlType[iType];
            contact.numbers[phoneIndex] = Unescape(sLine);
            ++phoneIndex;
        }
        return kXmlTaken;
    }
    return kXmlOther;
}

} // namespace Zeq::Ng
