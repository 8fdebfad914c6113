// A vCard file picked by the user, read line by line as the contacts file
// reads it; each card read is written again.
#include "client/stores/ContactFileCodec.h"
#include "fuzz/client/stores/FileLines.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::ContactFileCodec codec;
    Zeq::Ng::TContact contact;
    Zeq::Ng::TContactGroup group;
    ForEachFileLine(pData, uiSize, [&](const std::string& sLine) {
        const int iResult = codec.ImportVCard(sLine, contact, group);
        if (iResult == Zeq::Ng::ContactFileCodec::kVCardBegin) {
            contact.Reset();
            contact.birthDate = {1900, 1, 1};
            group.Reset();
        } else if (iResult == Zeq::Ng::ContactFileCodec::kVCardEnd) {
            std::string sCard;
            codec.ExportVCard(sCard, contact, group, "");
        }
    });
    return 0;
}
