/*
 * Asks QApplication for two tooltip effects on each call, so nothing is cached here.
 */
#include "platform/ui/SystemParameters.h"

#include <QApplication>

namespace Zeq::Platform {

bool IsTooltipAnimationOn()
{
    return QApplication::isEffectEnabled(Qt::UI_AnimateTooltip);
}

bool IsTooltipFadeOn()
{
    return QApplication::isEffectEnabled(Qt::UI_FadeTooltip);
}

} // namespace Zeq::Platform
