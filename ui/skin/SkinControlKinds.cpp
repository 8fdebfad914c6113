#include "ui/skin/SkinControlKinds.h"

#include <array>

#include "ui/skin/SkinButton2.h"
#include "ui/skin/SkinCheck.h"
#include "ui/skin/SkinProgressCtrl.h"
#include "ui/skin/SkinSliderCtrl.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

template<class T> CWnd* New(CWnd&, UINT)
{
    return new T;
}

std::array<TSkinControlNew, kSkinKindCount>& Classes()
{
    static std::array<TSkinControlNew, kSkinKindCount> classes = [] {
        std::array<TSkinControlNew, kSkinKindCount> table {};
        table[kSkinKindButton] = &New<CSkinButton2>;
        table[13] = &New<CSkinProgressCtrl>;
        table[14] = &New<CSkinSliderCtrl>;
        table[19] = &New<CSkinRadio>;
        table[25] = &New<CSkinCheck>;
        return table;
    }();
    return classes;
}

bool IsKind(int32_t iKind)
{
    return iKind >= 0 && iKind < kSkinKindCount;
}

} // namespace

TSkinControlNew GetSkinControlClass(int32_t iKind)
{
    return IsKind(iKind) ? Classes()[static_cast<size_t>(iKind)] : nullptr;
}

TSkinControlNew RegisterSkinControlClass(int32_t iKind, TSkinControlNew pfnNew)
{
    if (!IsKind(iKind))
        return nullptr;
    const TSkinControlNew pfnBefore = Classes()[static_cast<size_t>(iKind)];
    Classes()[static_cast<size_t>(iKind)] = pfnNew;
    return pfnBefore;
}

bool SkinKindDeletesControl(int32_t iKind)
{
    switch (iKind) {
    case kSkinKindCtrl:
    case kSkinKindView:
    case kSkinKindBrowser:
    case 20:
    case 21:
    case kSkinKindOfflineImage:
    case kSkinKindAttached:
        return false;
    default:
        return IsKind(iKind);
    }
}

bool IsAttachableSkinKind(int32_t iKind)
{
    switch (iKind) {
    case kSkinKindCtrl:
    case kSkinKindContactList:
    case kSkinKindCallList:
    case kSkinKindHistoryList:
    case 20:
    case 21:
    case kSkinKindAttached:
        return true;
    default:
        return false;
    }
}

bool SkinKindMakesOwnWindow(int32_t iKind)
{
    return iKind == kSkinKindEditW || iKind == kSkinKindTextBoxW || iKind == kSkinKindBrowser;
}

} // namespace Zeq::Ng
