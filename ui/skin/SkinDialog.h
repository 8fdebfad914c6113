#pragma once
// The base of every window whose look comes from the skin: the main window
// and its panes. The derived dialog registers its controls under skin ids,
// then loads a skin with one of the three loaders; each element of the
// layout file for this dialog's view (by nesting depth and id) is parsed
// into the record registered under its id. Placing, anchoring and drawing
// then follow the records. GUI thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/messaging/MemDbsString.h"
#include "framework/messaging/MemDbsTable.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/CustomStatusBarCtrl.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/ZeqWnd.h"
#include "ui/skin/SkinControl.h"

namespace Zeq::Ng {

class CXmlDocument;
class CZipArchive;

// A control of the credit row that measured its text when it last drew
// (from the origin).
class ISkinTextExtent
{
public:
    virtual Platform::RECT GetTextExtentRect() const = 0;

protected:
    ~ISkinTextExtent() = default;
};

// The banner's browser view as the dialog drives it: silent, without
// scroll bars, made by the browser kind's class.
class ISkinBrowserView
{
public:
    virtual void Navigate(const std::string& sUrl) = 0;
    // Moving or sizing the dialog ended.
    virtual void OnExitSizeMove() = 0;

protected:
    ~ISkinBrowserView() = default;
};

class CSkinDialog : public CZeqWnd<Platform::CDialogEx>
{
public:
    using TSkinControl = Zeq::Ng::TSkinControl;

    // Where the applied skin came from; 0 before any load.
    enum ESkinSource
    {
        SkinSourceNone = 0,
        SkinSourceZip = 1,
        SkinSourceFolder = 2,
        SkinSourceResource = 3
    };
    // Ids are table keys of at most this many characters.
    static constexpr size_t kMaxIdLength = 100;

    // The template and the parent are used when the derived class creates
    // the window; the main window gets the status bar.
    CSkinDialog(Platform::UINT uiTemplateId, bool bMainWindow, Platform::CWnd* pParent = nullptr);
    ~CSkinDialog() override;

    // The dialog's initialisation, then its texts translated.
    bool OnInitDialog() override;

    void SetViewId(const std::string& sId) { m_sViewId = sId; }
    const std::string& GetViewId() const { return m_sViewId; }
    int32_t GetDepth() const { return m_iDepth; }

    // Registration; every id is lower-cased, and an id already registered
    // gives nullptr and changes nothing. Create makes the kind's control and
    // binds it to the template's control uiControlId (kinds 26 and 27 make
    // their own window with that id); a "List" takes kind 7 for
    // "activecalllist" and 8 for "calllist1".
    TSkinControl* CreateSkinControl(int32_t iKind, const std::string& sId, Platform::UINT uiControlId);
    // Kinds 0, 6, 7, 8, 20, 21 and 24: the caller keeps the control.
    TSkinControl* AttachSkinControl(int32_t iKind, const std::string& sId, Platform::CWnd* pControl);
    // A pane, one level deeper, described by the view element of this id.
    TSkinControl* AttachView(const std::string& sId, CSkinDialog* pChild);
    // A record the caller owns (kind 0, no control).
    TSkinControl* AttachRecord(const std::string& sId, TSkinControl* pRecord);
    Platform::CWnd* GetSkinControl(const std::string& sId);
    bool FindSkinControl(const std::string& sId, TSkinControl*& pRecord);

    // Each clears the skin first and refreshes SkinDocument with the text.
    bool LoadSkinFromZip(const std::string& sPath);
    bool LoadSkinFromFolder(const std::string& sFolder);
    bool LoadSkinFromResource(uint16_t uiId);
    // Parses the layout into the records of this dialog, then of every
    // attached pane.
    bool ApplySkin(CXmlDocument& document);
    // View fields unset, no background bitmap, every record reset.
    void ClearSkin();

    // Applies the loaded records to the windows: the dialog's frame, place
    // and background, then every control (panes recursively) with its
    // skin values. Called by the owner after a loader succeeded.
    void PlaceSkinControls();
    // Moves the controls by their anchors to the current client size.
    void RecalcLayout();
    // "credits", "freedays" and "buycredit" centred in one row, 20 apart.
    void LayoutCreditRow();
    // In mask mode the window takes the shape of its background bitmap.
    void ApplyWindowRegion();
    // Where an `Image` stands for the current client size.
    void GetImageRect(const TSkinControl& record, Platform::RECT& rect);
    // Folds away a band of that height at the bottom of the layout (0
    // unfolds it): the anchors take the window as that much taller than
    // the layout, so the controls anchored to the bottom move down over
    // the band and those anchored to both edges grow into it. Placing the
    // skin unfolds.
    void FoldBottomBand(int iHeight);
    int GetFoldedBand() const { return m_iFoldedBand; }
    static bool IsCreditControl(const TSkinControl& record);

    // The offline face hides the controls shown only online and shows a
    // text and the `OfflineImage` pictures.
    void GoOffline();
    void GoOnline();
    bool IsOnline() const { return m_bOnline; }
    void SetOfflineText(const std::string& sText);

    void Draw(Platform::CDC& dc) override;
    CCustomStatusBarCtrl& GetStatusBar() { return m_statusBar; }
    // Pictures decoded since the skin was loaded (each once; repaints use
    // the decoded one).
    int GetImageDecodeCount() const { return m_iImageDecodes; }

    // The banner's page on the client web host.
    static constexpr const char* kBannerPath = "/banner/banner.aspx?username=&language=&curcy=&balance=&condition=";
    // Skin fonts larger than this are not installed.
    static constexpr size_t kMaxFontBytes = 4 * 1024 * 1024;
    // The decoded pictures of one skin (the window and its panes) hold no
    // more pixels than this; a skin that needs more is refused.
    static constexpr uint64_t kMaxSkinPixels = 16 * 1024 * 1024;

protected:
    Platform::LRESULT OnCreate(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    Platform::LRESULT OnGetMinMaxInfo(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnMeasureItem(int iId, Platform::LPMEASUREITEMSTRUCT pItem);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    Platform::LRESULT OnExitSizeMove(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::HBRUSH OnCtlColor(Platform::CDC* pDC, Platform::CWnd* pWnd, Platform::UINT uiCtlColor);
    DECLARE_MESSAGE_MAP()

    // A record and whether it is an owner's (attached as a record), which
    // the dialog never deletes nor reads once it is going.
    struct TSkinRow
    {
        TSkinControl* pRecord;
        bool bOwnersRecord;
    };
    using TControlTable = CMemDbsTable<CMemDbsString<kMaxIdLength>, TSkinRow>;

    // The record under a lower-cased id; nullptr when none.
    TSkinControl* Lookup(const std::string& sLowerId);
    // Every record in the order of its id.
    template<class TVisit> void ForEachSkinControl(TVisit visit)
    {
        std::string sKey;
        TSkinRow* pRow = nullptr;
        for (int32_t r = m_controls.GetFirst(sKey, pRow); r == 1; r = m_controls.GetNext(sKey, pRow))
            visit(*pRow->pRecord);
    }

    CCustomStatusBarCtrl m_statusBar;
    std::string m_sViewId;
    int32_t m_iSkinSource = SkinSourceNone;
    std::string m_sSkinSourcePath;
    uint16_t m_uiSkinResourceId = 0;
    uint32_t m_uiViewBkMode = 0;
    uint32_t m_uiPreviousBkMode = 0;
    int32_t m_iViewLeft = -1;
    int32_t m_iViewTop = -1;
    int32_t m_iViewWidth = -1;
    int32_t m_iViewHeight = -1;
    int32_t m_iViewLeftBase = 0;
    int32_t m_iViewTopBase = 0;
    int32_t m_iViewWidthBase = 0;
    int32_t m_iViewHeightBase = 0;
    std::string m_sViewBkImage;
    Platform::COLORREF m_viewMaskColor;
    bool m_bViewCaption = false;
    TControlTable m_controls {eMemDbsUnique};
    TControlTable m_images {eMemDbsUnique};
    Platform::RECT m_rcDesign {};
    int32_t m_iDepth = 0;
    Platform::HBITMAP m_hBackground = nullptr;
    Platform::COLORREF m_bkColor;
    const bool m_bMainWindow;
    bool m_bOnline = true;
    std::string m_sOfflineText;

private:
    struct TWalk;
    static void OnWalkEvent(void* pData, int iEvent, const std::string& sPath, const std::string& sName,
        const std::string& sParentId, const std::string& sAttributeName, const std::string& sAttributeValue,
        bool bFlag);
    // A node or the end: the element parsed so far goes to its record, and
    // the working record starts the next one.
    void EndElement(TSkinControl& work, const std::string* pNextName);
    void OnAttribute(TSkinControl& work, size_t uiViews, const std::string& sParentId,
        const std::string& sName, const std::string& sValue);
    // The records the parser makes for `Image`, `Browser` and `OfflineImage`.
    void CreateParsedRecord(int32_t iKind, const std::string& sLowerId);
    void Insert(TSkinControl* pRecord, bool bOwnersRecord = false);
    bool CheckNewId(const std::string& sLowerId);
    bool LoadSkinFromArchive(CZipArchive& archive, int32_t iSource);

    // Placing: one record's rectangle from its bases, its values handed
    // to its control and the control put there.
    void PlaceRecord(TSkinControl& record);
    void HandOver(TSkinControl& record, int x, int y, int w, int h);
    int StatusBarHeight() const;
    // The main window's status bar along the bottom of the client area.
    void RecalcStatusBar();
    // An item of the skin (archive folder or skin folder) read whole.
    bool ReadSkinItem(const std::string& sName, std::vector<uint8_t>& bytes);
    // A picture of the skin (or, for a logo, a file), decoded once per load.
    const CGdiImage* SkinImage(const std::string& sName, bool bLogo);
    // Keeps a decoded picture under sKey when the skin's pixel budget holds
    // it; nullptr otherwise (and the skin counts as over its budget).
    CGdiImage* KeepDecoded(const std::string& sKey, std::unique_ptr<CGdiImage> pImage);
    // Decodes the pictures the placed controls use; false when the skin's
    // pictures are beyond kMaxSkinPixels.
    bool DecodeSkinPictures();
    void InstallSkinFont(const std::string& sFile);
    void DrawOfflineFace(Platform::CDC& dc, const Platform::RECT& client);
    // The `Image` with a hyperlink under a client point; nullptr for none.
    const TSkinControl* ImageLinkAt(Platform::POINT point);

    std::unique_ptr<CZipArchive> m_pArchive;
    std::map<std::string, std::unique_ptr<CGdiImage>> m_decoded;
    std::set<std::string> m_installedFonts;
    // Column widths of the lists as placed, for scaling.
    std::map<const TSkinControl*, std::vector<int>> m_designColumns;
    int m_iImageDecodes = 0;
    // Pixels kept by the window and its panes, counted at the top window.
    struct TPictureBudget
    {
        uint64_t uiPixels = 0;
        bool bExceeded = false;
    };
    TPictureBudget m_ownBudget;
    TPictureBudget* m_pBudget = &m_ownBudget;
    // The view's size with the frame: the least the window may be sized to.
    Platform::SIZE m_minTrackSize {-1, -1};
    int m_iFoldedBand = 0;
    // The layout's height without the folded band: the reference of the
    // anchors.
    int DesignHeight() const { return m_rcDesign.Height() - m_iFoldedBand; }
};

} // namespace Zeq::Ng
