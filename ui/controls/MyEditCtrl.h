#pragma once
// A read-only text display ("MyEditCtrl"): the text on white, one line (or
// each line of a text with line breaks), cut at the window's edge rather
// than shortened.
#include <string_view>

#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CMyEditCtrl : public Platform::CWnd
{
public:
    static constexpr std::string_view kClassName = "MyEditCtrl";

    CMyEditCtrl();
    bool Create(const Platform::RECT& rect, Platform::CWnd* pParent, Platform::UINT uiId, Platform::DWORD dwStyle);
    // Repaints only for a new text.
    virtual void SetText(std::string_view sText);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};

} // namespace Zeq::Ng
