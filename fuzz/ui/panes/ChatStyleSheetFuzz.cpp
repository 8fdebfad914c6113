// The chat history viewer's transform: a history file and the style sheet
// beside it are whatever lies in the folder. The input is the history, or
// the history, a zero byte and the style sheet; without one the built-in
// style sheet applies. A transform ends, fails with a reason or gives a
// result.
#include "fuzz/FuzzCheck.h"
#include "platform/xslt/XslTransform.h"
#include "ui/panes/ChatHistoryStyleSheet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string_view sInput(reinterpret_cast<const char*>(pData), uiSize);
    const size_t uiZero = sInput.find('\0');
    const std::string_view sXml = sInput.substr(0, uiZero);
    const std::string_view sStyleSheet = uiZero == std::string_view::npos
        ? Zeq::Ng::GetBuiltInChatHistoryStyleSheet()
        : sInput.substr(uiZero + 1);
    std::string sHtml, sError;
    if (!Zeq::Platform::TransformXml(sXml, sStyleSheet, sHtml, sError))
        FuzzCheck(!sError.empty() && sHtml.empty());
    return 0;
}
