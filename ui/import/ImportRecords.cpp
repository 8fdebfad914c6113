#include "ui/import/ImportRecords.h"

#include "platform/TextCodec.h"

namespace Zeq::Ng {

std::string ToImportValue(std::string_view sValue)
{
    std::string sOut;
    for (const char c : Platform::Utf8Prefix(sValue, kMaxImportValueBytes)) {
        if (c != '<' && c != '>')
            sOut += c;
    }
    while (sOut.size() >= 2 && sOut.front() == '#' && sOut.back() == '#')
        sOut.pop_back();
    return sOut;
}

} // namespace Zeq::Ng
