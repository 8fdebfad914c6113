#include "platform/ui/Screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace Zeq::Platform {
namespace {

class CQtScreen : public IScreen
{
public:
    RECT GetWorkArea() const override
    {
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        if (pScreen == nullptr)
            return {};
        const QRect area = pScreen->availableGeometry();
        return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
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

} // namespace Zeq::Platform
