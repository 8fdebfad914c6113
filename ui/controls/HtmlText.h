#pragma once
// What the pop-ups need of the HTML text renderer: drawing or measuring
// (DT_CALCRECT) a text into a rectangle, and the links it drew. Pop-ups get
// theirs from the installed factory; without one, a CHtmlDraw.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class IHtmlText
{
public:
    virtual ~IHtmlText() = default;
    virtual void DrawHtml(Platform::CDC& dc, std::string_view sText, Platform::RECT* pRect,
        Platform::UINT uiFormat) = 0;
    // Whether a link lies under the cursor, in wnd's client coordinates.
    virtual bool HitTestCursor(Platform::CWnd& wnd, std::string* pUrl) = 0;
    // Whether a link lies at the point (client coordinates); with bOpen it
    // is opened.
    virtual bool ClickLink(Platform::POINT point, bool bOpen) = 0;
};

using THtmlTextFactory = std::function<std::unique_ptr<IHtmlText>()>;

std::unique_ptr<IHtmlText> CreateHtmlText();
// An empty factory restores the default. GUI thread only.
void SetHtmlTextFactory(THtmlTextFactory factory);

} // namespace Zeq::Ng
