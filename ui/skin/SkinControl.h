#pragma once
// The record of one skin element of a skinned dialog: its kind, its
// lower-cased id, the layout file's values for it and the control or
// picture it stands for. The dialog's parser fills a working record from
// one element and copies it into the record registered under the id.
// GUI thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"
#include "ui/skin/SkinImage.h"

namespace Zeq::Ng {

struct TSkinControl
{
    TSkinControl();
    ~TSkinControl();
    TSkinControl(const TSkinControl&) = delete;
    TSkinControl& operator=(const TSkinControl&) = delete;

    // Back to the layout file's defaults. The kind, the control, the
    // picture and the owner's two visibility flags stay.
    void Reset();
    // Only between records of one kind: marks this record applied and takes
    // the other's values (not its background colour, which only a view's
    // own element uses). False, nothing copied, when the kinds differ.
    bool CopyFrom(const TSkinControl& other);
    // One attribute of the element, by the layout file's table (names in
    // any case). sLowerValue is the value lower-cased; "text" takes sValue.
    void InterpretAttribute(std::string_view sName, const std::string& sLowerValue, const std::string& sValue);
    // Deletes the control when this record made it.
    void DestroyControl();
    void FreeBitmaps();

    int32_t iKind = 0;
    std::string sId;
    Platform::CWnd* pControl = nullptr;
    // The picture of an `Image` element, which is no window.
    std::unique_ptr<CSkinImage> pImage;
    // The record made the control and deletes it.
    bool bOwnsControl = false;
    bool bApplied = false;
    bool bShownOnlyOnline = false;
    bool bKeptHidden = false;
    bool bLogo = false;
    std::string sNormalImage;
    std::string sPressedImage;
    std::string sDisabledImage;
    int32_t iLeftBase = 0;
    int32_t iTopBase = 0;
    int32_t iWidthBase = 0;
    int32_t iHeightBase = 0;
    int32_t iLeft = -1;
    int32_t iTop = -1;
    int32_t iWidth = -1;
    int32_t iHeight = -1;
    std::string sFontFile;
    int32_t iFontSize = -1;
    int32_t iFontSizePressed = -1;
    std::string sFontName;
    Platform::COLORREF bkColor = 0;
    uint32_t uiBkMode = 0;
    uint32_t uiAnchor = 0;
    Platform::RECT rcDesign {-1, -1, -1, -1};
    bool bCaption = false;
    bool bBorder = false;
    std::string sHyperlink;
    std::string sText;
    bool bFixText = false;
    bool bColor1Given = false;
    bool bColor2Given = false;
    bool bColor3Given = false;
    bool bHoverColorGiven = false;
    Platform::COLORREF textColor1 = 0;
    Platform::COLORREF textColor2 = 0;
    Platform::COLORREF textColor3 = 0;
    Platform::COLORREF bkColor1 = 0;
    Platform::COLORREF bkColor2 = 0;
    Platform::COLORREF selectedTextColor = 0;
    Platform::COLORREF hoverTextColor = 0;
    Platform::COLORREF selectedBkColor = 0;
    int32_t iItemHeight = -1;
    // Owned; the first holds the picture of a `ctrl` element.
    std::array<Platform::HBITMAP, 5> bitmaps {};
    Platform::RECT rcCurrent {};
    int32_t iOrientation = 0;
    int32_t iTextLocation = 0;
    int32_t iHorizontalMargin = 0;
    int32_t iVerticalMargin = 0;
    bool bHandCursor = false;
    // The encoded picture of an `OfflineImage` element.
    std::vector<uint8_t> offlineImage;
};

} // namespace Zeq::Ng
