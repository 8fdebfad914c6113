#pragma once
// The kinds of skin elements as the skinned dialog registers them: which
// class makes a kind's control and whether a record deletes the control it
// holds. The skinned control classes of this folder are the defaults; the
// lists of the contact, call and history panes (kinds 6, 7 and 8) have
// none until their subsystems register theirs. GUI thread.
#include <cstdint>

#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

inline constexpr int32_t kSkinKindCount = 28;
inline constexpr int32_t kSkinKindCtrl = 0;
inline constexpr int32_t kSkinKindButton = 1;
inline constexpr int32_t kSkinKindContactList = 6;
inline constexpr int32_t kSkinKindCallList = 7;
inline constexpr int32_t kSkinKindHistoryList = 8;
inline constexpr int32_t kSkinKindView = 9;
inline constexpr int32_t kSkinKindImage = 10;
inline constexpr int32_t kSkinKindBrowser = 12;
inline constexpr int32_t kSkinKindOfflineImage = 22;
inline constexpr int32_t kSkinKindAttached = 24;
inline constexpr int32_t kSkinKindEditW = 26;
inline constexpr int32_t kSkinKindTextBoxW = 27;
// The id of the banner's browser view.
inline constexpr Platform::UINT kSkinBrowserPaneId = 0xE900;
// The browser view's WM_COMMAND notification to its dialog: it showed or
// hid itself as a load ended.
inline constexpr Platform::UINT kSkinBrowserShownChanged = 1;

// A new, windowless control object of a kind; the dialog then binds it to
// the template's control. Kinds 26 and 27 (and the browser) make their own
// window instead, a child of the dialog with the given id.
using TSkinControlNew = Platform::CWnd* (*)(Platform::CWnd& dialog, Platform::UINT uiControlId);

// The class of a kind; nullptr when none is registered.
TSkinControlNew GetSkinControlClass(int32_t iKind);
// Replaces a kind's class (nullptr removes it); gives the one before.
TSkinControlNew RegisterSkinControlClass(int32_t iKind, TSkinControlNew pfnNew);

// How a kind is registered and who owns its control.
struct TSkinKindRule
{
    // CreateSkinControl makes the control.
    bool bCreate;
    // AttachSkinControl takes the caller's object, which the caller keeps.
    bool bAttach;
    // A record deletes a control that registration made for it; panes, the
    // self-deleting browser and the owners' objects stay.
    bool bRecordDeletes;
};
TSkinKindRule GetSkinKindRule(int32_t iKind);
// Kinds that make their own window rather than binding a template's.
bool SkinKindMakesOwnWindow(int32_t iKind);

} // namespace Zeq::Ng
