#include "platform/ui/Screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace Zeq::Platform {
namespace {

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

} // namespace Zeq::Platform
