#pragma once
// Inside the layer: menus as Qt menus, and the menu bars of windows. A
// bar is a QMenuBar across the top of the window's widget; the window's
// client area begins below it (CWindowRecord::ClientOrigin).
#include <functional>

#include "platform/ui/Menu.h"

class QMenu;
class QWidget;

namespace Zeq::Platform {

class CWindowRecord;

// Fills a sub-menu's QMenu; the default fills it at once with its items.
using TSubMenuFill = std::function<void(QMenu& qsub, const CMenu& sub, int iPosition)>;

// Adds the menu's items to a QMenu or QMenuBar: the ids in the actions'
// data, "&" mnemonics kept, tabs widened.
void FillQMenu(QWidget& target, const CMenu& menu, const TSubMenuFill& fillSub = {});

// Shows the record's menu (m_hMenu) as its bar, or removes the bar when it
// has none; the children keep their client coordinates and move with the
// client area.
void ShowMenuBar(CWindowRecord& record);
// A dialog template's menu: the window, owning it, grows by the bar, so
// its client area keeps the template's size. False when it is missing.
bool ShowTemplateMenu(CWindowRecord& record, UINT uiMenuId);
// Keeps the bar across the window's top as it changes size.
void PlaceMenuBar(CWindowRecord& record);

} // namespace Zeq::Platform
