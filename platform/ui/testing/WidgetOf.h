#pragma once
// For tests: the Qt widget behind a window of the layer; nullptr once the
// window is gone.
#include <QWidget>

#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

inline QWidget* WidgetOf(const CWnd& wnd)
{
    return WidgetAs<QWidget>(wnd);
}

} // namespace Zeq::Platform
