// Layout files from outside: any text parsed into the skin document, then
// the queries the windows make on it, with ids taken from the text itself.
#include "ui/skin/SkinDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Ng;
    // No command-line switch: Load reads no profile, only the built-in skin,
    // which a fuzz target does not carry.
    SkinDocument document;
    document.Load();
    const std::string sText(reinterpret_cast<const char*>(pData), uiSize);
    if (!document.LoadXml(sText, ""))
        return 0;
    std::string sValue;
    document.GetValue("skin", "version", sValue);
    std::vector<std::string> ids;
    document.GetChildIds("skin", "MainView", "view", ids);
    document.GetChildIds("//view", "MainView", "image", ids);
    document.GetChildIds("/*", "", "*", ids);
    for (const std::string& sId : ids) {
        Zeq::Platform::COLORREF colour = 0;
        int iValue = 0;
        bool bValue = false;
        document.GetAttribute("skin/view", sId, "width", sValue);
        document.GetColor("//*", sId, "bkColor", colour);
        document.GetInt("skin/view/view", sId, "height", iValue);
        document.GetBool("//*", sId, "caption", bValue);
        document.LoadSkinImage(sId, nullptr);
    }
    return 0;
}
