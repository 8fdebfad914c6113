// Layout files from outside: any skin.xml applied to a main window with a
// control registered under every kind (stand-ins where a kind's class is
// another subsystem's) and a pane, each parsed record then read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/ui/FuzzApplication.h"
#include "platform/ui/Resources.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDialog.h"
#include "ui/skin/base/XmlDocument.h"

namespace {

using namespace Zeq::Platform;
using namespace Zeq::Ng;

constexpr UINT kTemplate = 100;
constexpr UINT kFirstId = 1000;

// One template control for every kind, ids 1000 + kind.
const TDialogItemTemplate kItems[] = {
#define ZD_ITEM(kind) {"Button", "", kFirstId + (kind), WS_CHILD, 0, 0, 0, 10, 10}
    ZD_ITEM(1), ZD_ITEM(2), ZD_ITEM(3), ZD_ITEM(4), ZD_ITEM(5), ZD_ITEM(6), ZD_ITEM(7), ZD_ITEM(8), ZD_ITEM(11),
    ZD_ITEM(13), ZD_ITEM(14), ZD_ITEM(15), ZD_ITEM(16), ZD_ITEM(17), ZD_ITEM(18), ZD_ITEM(19), ZD_ITEM(23),
    ZD_ITEM(25),
#undef ZD_ITEM
};
const TDialogTemplate kDialogs[] = {
    {kTemplate, WS_POPUP, 0, 0, 0, 100, 100, "", "", "MS Shell Dlg", 8, 0, kItems, std::size(kItems)},
    {kTemplate + 1, WS_CHILD, 0, 0, 0, 50, 50, "", "", "MS Shell Dlg", 8, 0, nullptr, 0},
};
const TResourceTables kTables = {nullptr, 0, kDialogs, std::size(kDialogs), nullptr, 0};

CWnd* NewPlain(CWnd&, UINT)
{
    return new CWnd;
}

class CSelfDeleting : public CWnd
{
protected:
    void PostNcDestroy() override { delete this; }
};

// The wide edits' window belongs to their record, the browser's to itself.
template<class T> CWnd* NewOwnWindow(CWnd& dialog, UINT uiId)
{
    auto* pWnd = new T;
    pWnd->Create("Static", "", WS_CHILD, RECT {}, &dialog, uiId);
    return pWnd;
}

void Setup()
{
    EnsureFuzzApplication();
    SetResourceTables(&kTables);
    for (int32_t iKind = 1; iKind < kSkinKindCount; ++iKind)
        if (GetSkinControlClass(iKind) == nullptr)
            RegisterSkinControlClass(iKind,
                iKind == kSkinKindBrowser ? &NewOwnWindow<CSelfDeleting>
                    : SkinKindMakesOwnWindow(iKind) ? &NewOwnWindow<CWnd>
                                                    : &NewPlain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const bool bReady = (Setup(), true);
    (void)bReady;
    CXmlDocument document;
    if (!document.LoadXml(std::string_view(reinterpret_cast<const char*>(pData), uiSize)))
        return 0;

    CSkinDialog main(kTemplate, true);
    CSkinDialog pane(kTemplate + 1, false, &main);
    CWnd attached;
    TSkinControl record;
    if (!main.Create(kTemplate) || !pane.Create(kTemplate + 1, &main))
        return 0;
    main.SetViewId("MainView");
    // Ids "k0" to "k27" by kind, and the ids the parser treats apart.
    for (int32_t iKind = 0; iKind < kSkinKindCount; ++iKind) {
        const std::string sId = "k" + std::to_string(iKind);
        if (main.CreateSkinControl(iKind, sId, kFirstId + static_cast<UINT>(iKind)) == nullptr)
            main.AttachSkinControl(iKind, sId, &attached);
    }
    main.AttachSkinControl(7, "activecalllist", &attached);
    main.AttachSkinControl(8, "calllist1", &attached);
    main.AttachRecord("taskbarwnd", &record);
    main.AttachView("start", &pane);
    pane.AttachSkinControl(20, "k20", &attached);

    main.ApplySkin(document);
    main.ApplySkin(document);
    for (const char* pszId : {"k1", "k5", "k9", "k10", "k12", "k22", "start", "activecalllist", "taskbarwnd"}) {
        TSkinControl* pRecord = nullptr;
        if (main.FindSkinControl(pszId, pRecord))
            // Any values a skin gives: the sum is taken wide.
            (void)(int64_t {pRecord->iLeft} + pRecord->iWidth + static_cast<int64_t>(pRecord->sText.size()));
    }
    main.ClearSkin();
    return 0;
}
