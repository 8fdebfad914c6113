#pragma once
// A static text in the small HTML subset of CHtmlDraw (<b>, <i>, <u>,
// <font color= size=>, <a href=>, <br>, the entities &lt; &gt; &amp;
// &quot;), word-wrapped in the static's font on the dialog's background;
// SS_CENTER and SS_RIGHT align the lines. The window text is the HTML, so
// setting the text redraws it. A link under the pointer shows the hand and
// a click opens it. Text from outside goes in through CHtmlDraw::Escape so
// that it shows literally. GUI thread only.
#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"
#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng {

class CXHTMLStatic : public Platform::CStatic
{
public:
    CXHTMLStatic();
    ~CXHTMLStatic() override;

    // The text's runs as last drawn.
    const CHtmlDraw& GetHtml() const { return m_html; }

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    Platform::LRESULT OnSetText(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CHtmlDraw m_html;
};

} // namespace Zeq::Ng
