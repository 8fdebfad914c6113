/*
 * Maps three virtual key codes to Qt's modifier flags, so the left and right keys of a pair are
 * not told apart.
 */
#include "platform/ui/KeyState.h"

#include <QGuiApplication>

namespace Zeq::Platform {

bool IsKeyDown(UINT uiVirtualKey)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    switch (uiVirtualKey) {
    case VK_SHIFT:
        return modifiers.testFlag(Qt::ShiftModifier);
    case VK_CONTROL:
        return modifiers.testFlag(Qt::ControlModifier);
    case VK_MENU:
        return modifiers.testFlag(Qt::AltModifier);
    default:
        return false;
    }
}

} // namespace Zeq::Platform
