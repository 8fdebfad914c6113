#pragma once
// Inside the layer: the default processing of the controls' own messages.
#include "platform/ui/WindowRecord.h"

class QPainter;

namespace Zeq::Platform {

// False for a message the window's class does not take.
bool StandardControlMessage(CWindowRecord& record, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
// What every window's default processing does first (fonts, printing, the
// notifying static's click), then its class's; false for a message left to
// the widget's own behaviour.
bool DefaultWindowMessage(CWindowRecord& record, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
// The thin border (WS_BORDER) of a plain window, after its own painting:
// with pPainter, a painter on a print of the window (in widget
// coordinates); without, on the widget during its paint.
void PaintBorder(CWindowRecord& record, QPainter* pPainter = nullptr);

} // namespace Zeq::Platform
