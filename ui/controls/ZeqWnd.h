#pragma once
// The base of the program's window classes that paint flicker-free and may
// look transparent: every paint goes into one off-screen buffer; unless the
// window says otherwise its parent first paints, into the same buffer, the
// part of itself under the window; then the window's own Draw.
#include "platform/ui/PaintDc.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

template<class T> class CZeqWnd : public T
{
public:
    explicit CZeqWnd(bool bNoParentBackground)
        : bNoParentBackground(bNoParentBackground)
    {
    }

    // Paints the whole client area in client coordinates, opaque where it
    // hides what lies beneath.
    virtual void Draw(Platform::CDC& dc) = 0;

    // The parent step and the own drawing, into a DC that covers the
    // client area.
    void PaintInto(Platform::CDC& dc)
    {
        if (!bNoParentBackground) {
            Platform::CWnd* pParent = this->GetParent();
            // Only the kinds whose Draw paints a whole client area; any other
            // parent gets no parent step.
            auto* pZeqParent = dynamic_cast<CZeqWnd<Platform::CWnd>*>(pParent);
            if (pZeqParent != nullptr) {
                Platform::RECT rect;
                this->GetClientRect(&rect);
                this->ClientToScreen(&rect);
                pParent->ScreenToClient(&rect);
                dc.OffsetViewportOrg(-rect.left, -rect.top);
                pZeqParent->Draw(dc);
                dc.OffsetViewportOrg(rect.left, rect.top);
            }
        }
        Draw(dc);
    }

    const bool bNoParentBackground;

protected:
    Platform::LRESULT WindowProc(
        Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override
    {
        if (uiMsg == Platform::WM_PAINT) {
            OnPaint();
            return 0;
        }
        return T::WindowProc(uiMsg, wParam, lParam);
    }

    void OnPaint()
    {
        Platform::CPaintDC dc(this);
        Platform::CMemDC buffer(dc, this);
        PaintInto(buffer.GetDC());
    }
};

} // namespace Zeq::Ng
