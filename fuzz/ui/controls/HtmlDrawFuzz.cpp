// Rich texts from peers: the first two bytes choose a width of 1 to 300
// pixels and the DrawText flags; the rest is parsed, measured, drawn twice
// on the recording DC and hit-tested.
#include "ui/controls/HtmlDraw.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/FakeDc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Platform;
    if (uiSize < 2)
        return 0;
    const int32_t iWidth = 1 + (pData[0] | (pData[1] & 1) << 8) % 300;
    constexpr UINT kFlags[] = {DT_VCENTER, DT_CENTER, DT_BOTTOM, DT_SINGLELINE};
    UINT uiFormat = 0;
    for (size_t i = 0; i < 4; ++i)
        uiFormat |= (pData[1] >> (i + 1)) & 1 ? kFlags[i] : 0;
    const std::string_view sText(reinterpret_cast<const char*>(pData + 2), uiSize - 2);

    CFakeDc dc(16);
    Zeq::Ng::CHtmlDraw html;
    RECT measured {0, 0, iWidth, 200};
    html.DrawHtml(dc, sText, &measured, uiFormat | DT_CALCRECT);
    for (int i = 0; i < 2; ++i) {
        RECT rect {0, 0, iWidth, 200};
        html.DrawHtml(dc, sText, &rect, uiFormat);
    }
    std::string sUrl;
    for (int y = 0; y < 200; y += 7) {
        const POINT point {y % iWidth, y};
        html.HitTestLink(&point, &sUrl);
    }
    html.GetLinkUrl(0, sUrl);
    return 0;
}
