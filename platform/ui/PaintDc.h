#pragma once
// Device contexts over Qt, with Qt-free headers: CPaintDC paints a window
// during its WM_PAINT; CClientDC measures with the window's font anywhere
// and draws on the window during its WM_PAINT only (Qt shows drawing on a
// widget nowhere else); CMemDC is an off-screen buffer of a window's client
// area that is copied to its target when it ends (double buffering).
#include <memory>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

// Holds the surface so it exists before the CDC base that draws on it.
class CSurfaceHolder
{
protected:
    explicit CSurfaceHolder(std::unique_ptr<IDcBackend> pSurface);
    ~CSurfaceHolder();
    IDcBackend& Surface() { return *m_pSurface; }
    std::unique_ptr<IDcBackend> m_pSurface;
};

// Only inside the window's WM_PAINT handler. Its clip box is the invalid
// area. Before it is handed out, the window gets WM_ERASEBKGND with it, as
// the window system's BeginPaint sends it; unhandled, it erases nothing.
class CPaintDC : private CSurfaceHolder, public CDC
{
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
};

class CClientDC : private CSurfaceHolder, public CDC
{
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;
};

class CMemDC : private CSurfaceHolder, public CDC
{
public:
    // Covers pWnd's client area; filled with the window's background colour.
    CMemDC(CDC& target, CWnd* pWnd);
    ~CMemDC() override;
    CDC& GetDC() { return *this; }

private:
    CDC& m_target;
};

} // namespace Zeq::Platform
