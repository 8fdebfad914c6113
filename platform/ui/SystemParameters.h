#pragma once
// Desktop settings that windows follow, as the toolkit knows them.
// GUI thread only.

namespace Zeq::Platform {

// Whether tooltips appear animated, and whether they fade rather than
// slide; pop-ups that fade do so only when both are on.
bool IsTooltipAnimationOn();
bool IsTooltipFadeOn();

} // namespace Zeq::Platform
