// A contacts file picked by the user, read line by line as the contacts
// file reads it; each contact read is written again.
#include "client/stores/ContactFileCodec.h"
#include "fuzz/client/stores/FileLines.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::ContactFileCodec codec;
    Zeq::Ng::TContact contact;
    ForEachFileLine(pData, uiSize, [&](const std::string& sLine) {
        const int iResult = codec.ImportContactGroupsXml(sLine, contact);
        if (iResult >= Zeq::Ng::ContactFileCodec::kXmlEndAccount) {
            std::string sElement;
            codec.ExportContactGroupsXml(sElement, contact, {}, "");
            contact.Reset();
        } else if (iResult == Zeq::Ng::ContactFileCodec::kXmlOther) {
            contact.Reset();
        }
    });
    return 0;
}
