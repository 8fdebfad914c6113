// Chat text scanned for links: the first two bytes choose the first and
// the last visible index; the rest is the text. Every link found lies
// inside the visible range, in order, and is a link word.
#include "ui/controls/HyperEdit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 2)
        return 0;
    const std::u16string sText
        = Zeq::Platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(pData + 2), uiSize - 2));
    const size_t uiFirst = pData[0] % (sText.size() + 1);
    const size_t uiLast = uiFirst + pData[1] % (sText.size() + 2 - uiFirst);
    Zeq::Ng::CHyperEdit edit;
    edit.FindLinks(sText, uiFirst, uiLast);
    size_t uiPassed = uiFirst;
    for (const Zeq::Ng::CHyperEdit::LinkRange& link : edit.GetLinks()) {
        if (link.uiStart < uiPassed || link.uiStart + link.uiLength > sText.size()
            || link.uiStart + link.uiLength > uiLast
            || !edit.IsLinkWord(std::u16string_view(sText).substr(link.uiStart, link.uiLength)))
            std::abort();
        uiPassed = link.uiStart + link.uiLength;
    }
    return 0;
}
