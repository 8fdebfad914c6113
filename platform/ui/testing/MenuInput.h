#pragma once
// A window's menu bar driven as a person drives it: mouse clicks on the bar
// and on its pop-ups, through Qt's own input handling.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

class QImage;

namespace Zeq::Platform {

// Clicks the bar's items and the pop-ups' items that lead to the command
// with that id and clicks it; the window's WM_COMMAND is posted, not yet
// delivered. False, with every pop-up closed, when no enabled item leads to
// it.
bool ChooseMenuBarCommand(CWnd& wnd, UINT uiId);

// The texts of the bar's items, "&" kept; empty without a bar.
std::vector<std::string> MenuBarTexts(CWnd& wnd);

// The items of the pop-up open now, as "text" with " [grey]" and
// " [checked]" added; empty when none is open.
std::vector<std::string> OpenPopupItems();

// Closes every pop-up that is open.
void CloseMenuPopups();

// Runs the step that opens a pop-up menu in its own loop (a context menu),
// grabs the pop-up once it shows and closes it; a null image when none
// showed.
QImage GrabPoppedUpMenu(const std::function<void()>& open);

} // namespace Zeq::Platform
