#include "ui/controls/HtmlText.h"

#include "platform/ui/TextLayout.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

class CPlainText : public IHtmlText
{
public:
    void DrawHtml(CDC& dc, std::string_view sText, RECT* pRect, UINT uiFormat) override
    {
        const int iOldMode = dc.SetBkMode(TRANSPARENT);
        dc.DrawText(sText, pRect, (uiFormat & (DT_CALCRECT | DT_CENTER | DT_VCENTER | DT_BOTTOM | DT_SINGLELINE))
                | DT_NOPREFIX | ((uiFormat & DT_SINGLELINE) == 0 ? DT_WORDBREAK : 0));
        dc.SetBkMode(iOldMode);
    }
    bool HitTestCursor(CWnd&, std::string*) override { return false; }
    bool ClickLink(POINT, bool) override { return false; }
};

THtmlTextFactory& Factory()
{
    static THtmlTextFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<IHtmlText> CreateHtmlText()
{
    if (Factory())
        return Factory()();
    return std::make_unique<CPlainText>();
}

void SetHtmlTextFactory(THtmlTextFactory factory)
{
    Factory() = std::move(factory);
}

} // namespace Zeq::Ng
