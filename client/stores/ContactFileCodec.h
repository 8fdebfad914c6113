#pragma once
// The two contact exchange formats: vCard 3.0 (".vcf") and the client's own
// contacts-file XML (".vcc"). The writers turn one contact into its text;
// the readers take one line at a time into the caller's records and say
// where a contact begins and ends. The contacts file runs them on its
// worker threads, one file per codec at a time; they take no lock.
//
// Texts are the program's UTF-8. Values are escaped on write (vCard: "\n",
// "\,", "\;", "\\"; XML: character entities, line breaks dropped) and
// unescaped on read, so no value can end a card or a contact early or
// inject another.
#include "client/stores/Contact.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng {

class ContactFileCodec
{
public:
    // What ImportVCard found in a line.
    enum EVCardLine : int { kVCardValue = 0, kVCardBegin = 1, kVCardEnd = 2 };
    // What ImportContactGroupsXml found in a line.
    enum EXmlLine : int { kXmlOther = 0, kXmlTaken = 1, kXmlEndAccount = 2, kXmlEndPhone = 3 };

    // The vCard of a contact (each line ending CR LF, an empty line last).
    void ExportVCard(std::string& sOut, TContact contact, TContactGroup group, const std::string& sGroupText);
    // One line of a vCard file into the current card. On kVCardBegin the
    // caller resets both records (the birth date back to 1900-01-01); on
    // kVCardEnd it takes the contact.
    int ImportVCard(std::string sLine, TContact& contact, TContactGroup& group);

    // The contact's element of the contacts-file XML (lines ending CR LF).
    void ExportContactGroupsXml(
        std::string& sOut, TContact contact, TContactGroup group, const std::string& sGroupText);
    // One line of a contacts file into the current contact.
    int ImportContactGroupsXml(std::string sLine, TContact& contact);

    // A line of an exchange file in the program's UTF-8: valid UTF-8 stays
    // as it is, any other byte is read as Windows-1252 (files of older
    // clients).
    static void ConvertUtf8Letters(std::string& sLine);

    int32_t phoneIndex = 0; // the slot the next XML phone line fills
    int32_t contactType = 0; // 1 or 2 after an XML contact line of that type
};

} // namespace Zeq::Ng
