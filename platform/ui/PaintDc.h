#pragma once
// Device contexts over Qt, with Qt-free headers: CPaintDC paints a window
// during its WM_PAINT; CMemDC is an off-screen buffer of a window's client
// area that is copied to its target when it ends (double buffering).
#include <memory>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

class CQtSurface;

// Holds the Qt surface so it exists before the CDC base that draws on it.
class CQtSurfaceHolder
{
protected:
    explicit CQtSurfaceHolder(std::unique_ptr<CQtSurface> pSurface);
    ~CQtSurfaceHolder();
    IDcBackend& SurfaceBackend();
    std::unique_ptr<CQtSurface> m_pSurface;
};

// Only inside the window's WM_PAINT handler.
class CPaintDC : private CQtSurfaceHolder, public CDC
{
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
};

// A DC over a bitmap of its own, as a memory DC with a bitmap selected.
class CBitmapDC : private CQtSurfaceHolder, public CDC
{
public:
    CBitmapDC(int32_t iWidth, int32_t iHeight, COLORREF fill);
    ~CBitmapDC() override;
};

class CMemDC : private CQtSurfaceHolder, public CDC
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
