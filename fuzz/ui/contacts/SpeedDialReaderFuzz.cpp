// The speed-dial file, as found on disk: any bytes. Every binding read is
// found from both sides.
#include "ui/contacts/SpeedDialStore.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "client/stores/TextFileLines.h"
#include "util/StringHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    // Without a user the store never writes, whatever it reads.
    Zeq::Ng::CSpeedDialStore store;
    const std::string_view content(reinterpret_cast<const char*>(pData), uiSize);
    std::string sError;
    store.ReadContent(content, sError);
    for (Zeq::Ng::CTextFileLines lines(content); lines.Next();) {
        const std::string_view line = Zeq::Ng::TrimBlanks(lines.Line());
        const size_t uiEquals = line.find('=');
        std::string sUser;
        uint32_t uiKind = 0;
        if (uiEquals == std::string_view::npos || !store.GetByNumber(std::string(line.substr(0, uiEquals)), sUser, uiKind))
            continue;
        // The two tables agree: the number's contact has that number.
        FuzzCheck(Zeq::Ng::EqualsIgnoringAsciiCase(
            store.GetNumberForContact(sUser, uiKind), std::string(line.substr(0, uiEquals))));
    }
    return 0;
}
