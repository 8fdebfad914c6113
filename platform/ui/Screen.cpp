/*
 * Answers questions about the screen through a replaceable IScreen, by default one that reads Qt's
 * primary screen, and turns Qt's screen signals into WM_DISPLAYCHANGE for one window. The message
 * takes its size from the IScreen in use but its colour depth from Qt.
 */
#include "platform/ui/Screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Platform {
namespace {

// QRect::right() is the last pixel inside, so the exclusive edges come from the width and height:
// a screen 1920 wide at 0 ends at 1920, not 1919.
RECT RectOf(const QRect& rect)
{
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

class CQtScreen : public IScreen
{
public:
    RECT GetScreenRect() const override
    {
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        return pScreen != nullptr ? RectOf(pScreen->geometry()) : RECT {};
    }
    RECT GetWorkArea() const override
    {
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        return pScreen != nullptr ? RectOf(pScreen->availableGeometry()) : RECT {};
    }
    POINT GetCursorPos() const override
    {
        const QPoint point = QCursor::pos();
        return {point.x(), point.y()};
    }
};

IScreen* g_pScreen = nullptr;

} // namespace

IScreen& GetScreen()
{
    static CQtScreen qtScreen;
    return g_pScreen != nullptr ? *g_pScreen : qtScreen;
}

void SetScreen(IScreen* pScreen)
{
    g_pScreen = pScreen;
}

int GetScreenColorDepth()
{
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen != nullptr ? pScreen->depth() : 0;
}

// Being the context object of its connections, it ends them all when it is destroyed.
struct CDisplayChangeMessages::TConnection : QObject
{
    explicit TConnection(HWND hTarget)
        : hWnd(hTarget)
    {
        connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* pScreen) {
            Watch(pScreen);
            Tell();
        });
        connect(qApp, &QGuiApplication::screenRemoved, this, [this] { Tell(); });
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { Tell(); });
        // screenAdded reports later screens only, so those already present are hooked up here.
        for (QScreen* pScreen : QGuiApplication::screens())
            Watch(pScreen);
    }
    void Watch(QScreen* pScreen)
    {
        connect(pScreen, &QScreen::geometryChanged, this, [this, pScreen] {
            if (pScreen == QGuiApplication::primaryScreen())
                Tell();
        });
    }
    void Tell()
    {
        const RECT screen = GetScreen().GetScreenRect();
        const LPARAM lSize = MAKELPARAM(screen.right - screen.left, screen.bottom - screen.top);
        SendNotifyMessage(hWnd, WM_DISPLAYCHANGE, WPARAM(GetScreenColorDepth()), lSize);
    }

    HWND hWnd;
};

CDisplayChangeMessages::CDisplayChangeMessages(HWND hWnd)
    : m_pConnection(std::make_unique<TConnection>(hWnd))
{
}

// Defined here because unique_ptr needs the complete TConnection to delete it.
CDisplayChangeMessages::~CDisplayChangeMessages() = default;

} // namespace Zeq::Platform
