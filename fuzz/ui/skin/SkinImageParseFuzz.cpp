// Image elements of layout files from outside: the input gives the skin's
// version, a layout size and the element's six edge values and anchor list
// ("|" between them); the element is written into a layout, parsed and
// placed, and each value is read against the layout size.
#include "ui/skin/SkinImageV2.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Wnd.h"
#include "ui/skin/SkinDocument.h"

namespace {

// Printable and safe inside a double-quoted attribute.
std::string AttributeText(std::string_view sValue)
{
    std::string sText;
    for (const char c : sValue) {
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        switch (c) {
        case '&':
            sText += "&amp;";
            break;
        case '<':
            sText += "&lt;";
            break;
        case '"':
            sText += "&quot;";
            break;
        default:
            sText += c;
        }
    }
    return sText;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Ng;
    if (uiSize < 5)
        return 0;
    const int iVersion = pData[0] % 4;
    const Zeq::Platform::RECT layout {0, 0, pData[1] | pData[2] << 8, pData[3] | pData[4] << 8};
    std::vector<std::string_view> values;
    std::string_view sRest(reinterpret_cast<const char*>(pData + 5), uiSize - 5);
    while (values.size() < 7) {
        const size_t uiBar = sRest.find('|');
        values.push_back(sRest.substr(0, uiBar));
        if (uiBar == std::string_view::npos)
            break;
        sRest.remove_prefix(uiBar + 1);
    }

    static const char* const kAttributes[] = {"left", "top", "right", "bottom", "width", "height", "anchor"};
    std::string sLayout = "<skin version=\"" + std::to_string(iVersion) + "\"><view id=\"v\"><image id=\"i\" bitmap=\"p.bmp\"";
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i].empty())
            sLayout += std::string(" ") + kAttributes[i] + "=\"" + AttributeText(values[i]) + "\"";
        if (i < 6)
            ParseSkinImagePosition(values[i], layout);
    }
    sLayout += "/></view></skin>";

    // No command-line switch: Load reads no profile, and the fuzz target
    // carries no built-in skin.
    SkinDocument document;
    document.Load();
    if (!document.LoadXml(sLayout, ""))
        return 0;
    // A window that does not exist has an empty client area.
    Zeq::Platform::CWnd window;
    CSkinImageList list;
    LoadSkinImages(list, &document, &window, "skin/view", "v");
    for (const auto& pImage : list)
        pImage->GetPlacement(&window);
    return 0;
}
