// A contacts file picked by the user, read line by line as the contacts
// file reads it; each contact read is written again.
#include "client/stores/ContactFileCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::ContactFileCodec codec;
    Zeq::Ng::TContact contact;
    const std::string sText(reinterpret_cast<const char*>(pData), uiSize);
    size_t uiStart = 0;
    while (uiStart <= sText.size()) {
        size_t uiEnd = sText.find('\n', uiStart);
        if (uiEnd == std::string::npos)
            uiEnd = sText.size();
        std::string sLine = sText.substr(uiStart, uiEnd - uiStart);
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        uiStart = uiEnd + 1;
        if (sLine.empty())
            continue;
        const int iResult = codec.ImportContactGroupsXml(sLine, contact);
        if (iResult >= Zeq::Ng::ContactFileCodec::kXmlEndAccount) {
            std::string sElement;
            codec.ExportContactGroupsXml(sElement, contact, {}, "");
            contact.Reset();
        } else if (iResult == Zeq::Ng::ContactFileCodec::kXmlOther) {
            contact.Reset();
        }
    }
    return 0;
}
