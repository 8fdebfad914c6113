#pragma once
// Inside the layer: the widgets of the standard window classes, their texts
// and their notifications.
#include <optional>
#include <string_view>

#include <QString>

#include "platform/ui/Gdi.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

bool IsStandardControlClass(std::string_view sClassName);
// nullptr for a class that is not a standard control (case-insensitive).
QWidget* MakeStandardControl(std::string_view sClassName, DWORD dwStyle, QWidget* pParent, CHostBase*& pHost);
// The virtual-key code of a Qt key as WM_KEYDOWN carries it; 0 for a key
// without one (WindowRecord.cpp).
UINT VirtualKeyOfQtKey(int iKey);
// The hot-key field's widget (HotKeyCtrl.cpp).
QWidget* MakeHotKeyField(QWidget* pParent, CHostBase*& pHost);
// The user's clicks, typing and choices become WM_COMMAND to the parent.
void ConnectNotifications(CWindowRecord& record);
// A style change that alters a control's kind of drawing (a report list's
// owner draw and column header).
void ApplyControlStyles(CWindowRecord& record);
// The WM_CTLCOLOR... message a control asks its parent before it paints;
// 0 for a window that is no standard control.
UINT CtlColorMessage(const CWindowRecord& record);
// The parent's answer, during the control's paint event: the text colour
// and a brush to fill with first (a null brush fills nothing); no brush
// answered keeps (or brings back) the style's colours.
void ApplyControlColours(CWindowRecord& record, COLORREF text, HBRUSH hBrush);
// The code of a slider's or scroll bar's action (QAbstractSlider::
// SliderAction): TB_ codes, which the SB_ codes of scroll bars equal.
UINT SliderActionCode(int iAction);
// The widget that shows the pointer's shape over the window (a multi-line
// edit's viewport, else the window's widget), and its own shape back.
QWidget* CursorWidget(const CWindowRecord& record);
void ShowOwnCursor(const CWindowRecord& record);
// The height a window of that class shows at: a combo box's given height
// is that of its drop-down list, the box itself keeps its own.
int ShownHeight(const QWidget* pWidget, int iHeight);
// ODT_BUTTON or ODT_STATIC for an owner-drawn button or static, else 0;
// and the ODS_ state it is drawn in.
UINT OwnerDrawType(const CWindowRecord& record);
UINT OwnerDrawState(const CWindowRecord& record);
// What the user may enter into an edit: an edit's limit before LimitText,
// and a multi-line edit's after LimitText(0).
inline constexpr int kDefaultEditLimit = 32767;
inline constexpr int kLargestTextAreaLimit = 0x7FFFFFFE;
// The limit of a multi-line edit's text area, in UTF-16 units; false (0)
// for another widget.
bool SetTextAreaLimit(QWidget* pWidget, int iLimit);
int TextAreaLimit(const QWidget* pWidget);
// False (nothing set) for a widget without a text of its own.
bool SetControlText(QWidget* pWidget, const QString& sText);
std::optional<QString> ControlText(const QWidget* pWidget);

} // namespace Zeq::Platform
