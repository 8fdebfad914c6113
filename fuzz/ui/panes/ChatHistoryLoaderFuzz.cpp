// A chat history file of any content gets one line: what is written must
// read back as a history that takes the next line, with every line kept.
#include "ui/panes/ChatHistory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

size_t CountMessages(const std::string& sXml)
{
    size_t uiCount = 0;
    for (size_t pos = sXml.find("<Message "); pos != std::string::npos; pos = sXml.find("<Message ", pos + 1))
        ++uiCount;
    return uiCount;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string sContent(reinterpret_cast<const char*>(pData), uiSize);
    const Zeq::Ng::TChatLine line{"01-02-2024", "10:11:12", "A \x01\"", "B'<", "x&y\r\n\xF0\x9F\x98\x80"};
    int32_t iId = -1;
    std::string sFirst;
    Zeq::Ng::AppendChatHistoryLine(sContent, "c", iId, line, sFirst);
    std::string sSecond;
    if (!Zeq::Ng::AppendChatHistoryLine(sFirst, "c", iId, line, sSecond)
        || CountMessages(sSecond) != CountMessages(sFirst) + 1)
        std::abort();
    return 0;
}
