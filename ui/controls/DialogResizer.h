#pragma once
// Lets a dialog be resized: its children keep, follow or scale their edges
// by anchor flags against a reference layout, and a size grip in the
// client's bottom-right corner shows the size cursor and starts the window
// system's sizing. A member of its dialog, which forwards its messages.
#include <string_view>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CDialogResizer
{
public:
    static constexpr int ANCHOR_KEEP_SIZE = 1;
    static constexpr int ANCHOR_NEAR = 2;
    static constexpr int ANCHOR_FAR = 4;

    struct TChild
    {
        Platform::RECT rcReference; // dialog client coordinates
        Platform::HWND hWnd = Platform::kNoWindow;
        int iAnchorH = ANCHOR_KEEP_SIZE | ANCHOR_NEAR;
        int iAnchorV = ANCHOR_KEEP_SIZE | ANCHOR_NEAR;
        bool bRepaint = false;
    };

    // Records the dialog's window rectangle and every child with default
    // anchors (3: stays put).
    void Init(Platform::CWnd* pDialog);
    void AddChild(Platform::CWnd* pChild);
    void UpdateReference();
    bool SetAnchor(Platform::CWnd* pChild, int iAnchorH, int iAnchorV, bool bRepaint = false);
    bool SetAnchorById(Platform::UINT uiId, int iAnchorH, int iAnchorV, bool bRepaint = false);
    bool SetAnchorAll(int iAnchorH, int iAnchorV, bool bRepaint = false);
    // Exact class names, case included; how many entries were set.
    int SetAnchorByClass(std::string_view sClassName, int iAnchorH, int iAnchorV, bool bRepaint = false);
    // From the dialog's WM_SIZE. Nothing while the reference size is 0.
    void Resize();
    // From the dialog's paint handler, with its DC: the grip.
    void OnPaint(Platform::CDC& dc);
    // From the dialog's WM_SETCURSOR: true (and the size cursor set) over
    // the grip.
    bool OnSetCursor();
    // From the dialog's WM_LBUTTONDOWN, client coordinates.
    void OnLButtonDown(int x, int y);
    // Places the grip in the client's corner and invalidates where it was
    // and is; with a DC (during a paint) also draws it. A client of zero
    // size leaves it alone.
    void PaintGrip(Platform::CDC* pDC = nullptr);

    const std::vector<TChild>& Children() const { return m_children; }
    const Platform::RECT& GripRect() const { return m_rcGrip; }

private:
    Platform::CWnd* Dialog() const;
    TChild Entry(Platform::CWnd& child) const;
    bool InGrip(Platform::POINT point) const;

    std::vector<TChild> m_children;
    Platform::HWND m_hDialog = Platform::kNoWindow;
    Platform::RECT m_rcReference;
    Platform::RECT m_rcGrip;
    Platform::HCURSOR m_hSizeCursor = nullptr;
};

} // namespace Zeq::Ng
