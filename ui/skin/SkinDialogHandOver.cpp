// What each kind of control takes of its record when the dialog is placed,
// and the skin's pictures and fonts the dialog reads for it.
#include "ui/skin/SkinDialog.h"

#include "framework/core/ZeqBase.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "ui/skin/SkinButton2.h"
#include "ui/skin/SkinCheck.h"
#include "ui/skin/SkinCombo.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinEdit.h"
#include "ui/skin/SkinHyperlink.h"
#include "ui/skin/SkinListCtrl.h"
#include "ui/skin/SkinProgressCtrl.h"
#include "ui/skin/SkinSyntax.h"
#include "ui/skin/SkinnedPaneList.h"
#include "ui/skin/SkinSliderCtrl.h"
#include "ui/skin/SkinStatic.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "ui/skin/base/SkinFolder.h"
#include "ui/skin/base/ZipArchive.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Hands a record's values to the control that shows it and loads the pictures and fonts those
// values name. HandOver switches on the record's kind, sets what that class understands and puts
// the window at the place it is given. SkinImage, InstallSkinFont and two cases of HandOver get
// raw bytes from ReadSkinItem, which reads a folder, a zip file or a resource. Decoded pictures
// are owned by m_decoded and count against a pixel budget. The picture map and the font set also
// remember names that failed, so placing the dialog again does not repeat that work.
constexpr COLORREF kKeyColour = RGB(255, 0, 255);

// The skin font, background and text colour of a field or static.
template<class T> bool HandFieldValues(CWnd* pWnd, const TSkinControl& r)
{
    // A failed cast, which includes a null pWnd, returns false, so that the caller can try one
    // class after another until one accepts the record.
    auto* pField = dynamic_cast<T*>(pWnd);
    if (pField == nullptr)
        return false;
    // An empty name together with size -1 means that the record asks for no font, and the field
    // keeps its own. An empty name with size 12 still calls SetSkinFont(12, "").
    if (!r.sFontName.empty() || r.iFontSize != -1)
        pField->SetSkinFont(r.iFontSize, r.sFontName);
    pField->SetBkColor(r.bkColor1);
    pField->SetTextColor(r.textColor1);
    return true;
}

// A box combo's background, text and frame colours.
template<class T> bool HandBoxComboValues(CWnd* pWnd, const TSkinControl& r)
{
    // Same contract as HandFieldValues: false means that the window is not a T and that nothing
    // was set.
    auto* pCombo = dynamic_cast<T*>(pWnd);
    if (pCombo == nullptr)
        return false;
    pCombo->SetBkColor(r.bkColor1);
    pCombo->SetTextColor(r.textColor1);
    // The second background colour is the frame here, while HandListValues uses it for alternate
    // rows.
    pCombo->SetBorderColor(r.bkColor2);
    return true;
}

// Puts the record's values on top of the default colours. Unlike HandFieldValues, it passes the
// font on even when the record names none.
void HandListValues(CSkinListCtrl& list, const TSkinControl& r)
{
    list.SetDefaultColors();
    // One pair of colours is enough when both pairs agree; a difference in either text or
    // background makes the rows alternate. Backgrounds 250,240,200 and 200,0,0 alternate even if
    // the two text colours are equal.
    if (r.bkColor1 == r.bkColor2 && r.textColor1 == r.textColor2)
        list.SetRowColors(r.textColor1, r.bkColor1);
    else
        list.SetAlternateRowColors(r.textColor1, r.bkColor1, r.textColor2, r.bkColor2);
    list.SetSelectionColors(r.selectedTextColor, r.selectedBkColor);
    list.SetSkinFont(r.iFontSize, r.sFontName);
    list.SetItemHeight(r.iItemHeight);
}

} // namespace

// Fills bytes with the named item from the place the skin was loaded from. An empty name, another
// kind of source or a failed read gives false, and callers use bytes only after true.
bool CSkinDialog::ReadSkinItem(const std::string& sName, std::vector<uint8_t>& bytes)
{
    if (sName.empty())
        return false;
    // A folder item is looked up by its bare name, whereas an archive item gets
    // SkinArchiveFolder() put in front.
    if (m_iSkinSource == SkinSourceFolder)
        return LoadSkinFolderItem(m_sSkinSourcePath, sName, bytes);
    if (m_iSkinSource != SkinSourceZip && m_iSkinSource != SkinSourceResource)
        return false;
    // The archive is opened at the first item and kept for later ones. One that failed to open is
    // kept as well, so later calls stop at IsOpen() instead of opening and tracing again.
    if (m_pArchive == nullptr) {
        m_pArchive = std::make_unique<CZipArchive>();
        const bool bOpen = m_iSkinSource == SkinSourceZip ? m_pArchive->OpenFile(m_sSkinSourcePath)
                                                          : OpenSkinResource(m_uiSkinResourceId, *m_pArchive);
        if (!bOpen)
            CZeqBase::GetInstance().Trace("Skin: the skin archive cannot be opened again");
    }
    return m_pArchive->IsOpen() && LoadZipItemBytes(*m_pArchive, SkinArchiveFolder() + sName, bytes);
}

// Returns the decoded picture, or null if there is none. The map keeps ownership: a caller must
// not delete the pointer, nor hold it after the map entry is replaced.
const CGdiImage* CSkinDialog::SkinImage(const std::string& sName, bool bLogo)
{
    if (sName.empty())
        return nullptr;
    // The prefix keeps a logo file and a skin item of the same name from sharing one entry.
    const std::string sKey = (bLogo ? "file:" : "skin:") + sName;
    if (auto it = m_decoded.find(sKey); it != m_decoded.end())
        return it->second.get();
    // A picture that does not load is remembered as such, not tried again.
    ++m_iImageDecodes;
    std::vector<uint8_t> bytes;
    auto pLoaded = std::make_unique<CGdiImage>();
    // A logo is loaded straight from its path. A skin picture is read first, and the && keeps
    // LoadFromMemory from running on bytes that were not read.
    if (bLogo ? pLoaded->LoadFromFile(sName) : ReadSkinItem(sName, bytes) && pLoaded->LoadFromMemory(bytes.data(), bytes.size()))
        return KeepDecoded(sKey, std::move(pLoaded));
    m_decoded[sKey].reset();
    return nullptr;
}

// Takes the picture over and either stores it or, when it is over the budget, lets it go. The map
// entry exists in both cases, so a refused picture is found as null by SkinImage and is neither
// decoded nor counted again.
CGdiImage* CSkinDialog::KeepDecoded(const std::string& sKey, std::unique_ptr<CGdiImage> pImage)
{
    std::unique_ptr<CGdiImage>& pKept = m_decoded[sKey];
    pKept.reset();
    // Widened before multiplying: 70000 by 70000 is 4.9 billion pixels, more than 32 bits hold.
    const uint64_t uiPixels = static_cast<uint64_t>(pImage->GetWidth()) * pImage->GetHeight();
    // Comparing with the remaining room cannot wrap as a sum could, and std::min keeps that room
    // at zero once the limit is reached. With a limit of 100 and 90 used, 10 remain: a 4 by 3
    // picture (12) is refused, a 5 by 2 one (10) fits.
    if (uiPixels > kMaxSkinPixels - std::min(m_pBudget->uiPixels, kMaxSkinPixels)) {
        // Only the first refusal is traced; the flag set below is also what DecodeSkinPictures
        // reports.
        if (!m_pBudget->bExceeded)
            CZeqBase::GetInstance().Trace("Skin: the skin's pictures need more than %llu pixels; %s is not loaded",
                static_cast<unsigned long long>(kMaxSkinPixels), sKey.c_str());
        m_pBudget->bExceeded = true;
        return nullptr;
    }
    m_pBudget->uiPixels += uiPixels;
    pKept = std::move(pImage);
    return pKept.get();
}

// Fills m_decoded ahead of use by calling SkinImage and dropping its result. The return value
// speaks of the pixel budget alone: a picture that is missing or unreadable does not make it
// false.
bool CSkinDialog::DecodeSkinPictures()
{
    ForEachSkinControl([&](TSkinControl& record) {
        if (!record.bApplied)
            return;
        if (record.iKind == kSkinKindImage)
            SkinImage(record.sNormalImage, record.bLogo);
        // A button state without a picture costs nothing, as SkinImage returns on an empty name
        // before it touches the map.
        if (record.iKind == kSkinKindButton)
            for (const std::string* pName : {&record.sNormalImage, &record.sPressedImage, &record.sDisabledImage})
                SkinImage(*pName, false);
    });
    return !m_pBudget->bExceeded;
}

void CSkinDialog::InstallSkinFont(const std::string& sFile)
{
    // The name enters the set before the file is read, so a font named by several records is tried
    // once, whether or not that succeeds.
    if (sFile.empty() || !m_installedFonts.insert(sFile).second)
        return;
    std::vector<uint8_t> bytes;
    if (!ReadSkinItem(sFile, bytes))
        return;
    if (bytes.size() > kMaxFontBytes) {
        CZeqBase::GetInstance().Trace("Skin: the font file %s is larger than %zu bytes; not installed", sFile.c_str(),
            kMaxFontBytes);
        return;
    }
    if (AddFontMemResource(bytes.data(), bytes.size()) == 0)
        CZeqBase::GetInstance().Trace("Skin: %s holds no font", sFile.c_str());
}

// The rectangle comes with the record's bases already resolved by PlaceRecord. The picture kinds
// and kSkinKindCtrl only store data and ignore it.
void CSkinDialog::HandOver(TSkinControl& r, int x, int y, int w, int h)
{
    // A control object can exist without a window. A null pWnd turns both lambdas into no-ops and
    // makes the casts below yield null, so the cases can run without a window.
    CWnd* pWnd = r.pControl != nullptr && r.pControl->GetSafeHwnd() != kNoWindow ? r.pControl : nullptr;
    const auto move = [&] {
        if (pWnd != nullptr)
            pWnd->MoveWindow(x, y, w, h, true);
    };
    // SWP_FRAMECHANGED makes the window work out its frame again, which a changed border or header
    // style needs before it shows.
    const auto setPosition = [&](UINT uiExtra) {
        if (pWnd != nullptr)
            pWnd->SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_FRAMECHANGED | uiExtra);
    };
    switch (r.iKind) {
    case kSkinKindCtrl: {
        std::vector<uint8_t> bytes;
        // Placing can run again on the same record, so the bitmap of the earlier run is released
        // first; a failed read then leaves null, not the old handle.
        if (r.bitmaps[0] != nullptr)
            DeleteObject(r.bitmaps[0]);
        r.bitmaps[0] = ReadSkinItem(r.sNormalImage, bytes) ? LoadBitmapFromMemory(bytes.data(), bytes.size()) : nullptr;
        break;
    }
    case kSkinKindButton: {
        auto* pButton = dynamic_cast<CSkinButton2*>(pWnd);
        // Fetched outside the button check because the placing after it depends on the picture
        // too.
        const CGdiImage* pNormal = SkinImage(r.sNormalImage, false);
        if (pButton != nullptr) {
            InstallSkinFont(r.sFontFile);
            // A picture makes the button owner-drawn. Without one, only an owner-drawn button
            // returns to type 0, the plain push button, so that another type set by the template
            // survives.
            if (pNormal != nullptr)
                pButton->ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
            else if ((pButton->GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW)
                pButton->ModifyStyle(BS_TYPEMASK, 0);
            // The pictures stay owned by m_decoded, and a state without a picture is passed as
            // null.
            pButton->SetImages(pNormal, SkinImage(r.sPressedImage, false), SkinImage(r.sDisabledImage, false),
                &kKeyColour);
            pButton->SetTextLocation(r.iTextLocation);
            pButton->SetTextMargins(r.iHorizontalMargin, r.iVerticalMargin);
            pButton->SetCaption(r.sText);
            // A colour the record does not give is passed as null, not as the value its field
            // happens to hold.
            pButton->SetTextColors(r.bColor1Given ? &r.textColor1 : nullptr, r.bColor2Given ? &r.textColor2 : nullptr,
                r.bHoverColorGiven ? &r.hoverTextColor : nullptr);
            pButton->SetFontName(r.sFontName);
            pButton->SetFontSize(&r.iFontSize, r.iFontSizePressed != -1 ? &r.iFontSizePressed : nullptr);
            pButton->SetFixText(r.bFixText);
            pButton->SetHandCursor(r.bHandCursor);
        }
        // With a picture the button takes only its corner from the record, and w and h are
        // ignored. Without one it gets the whole rectangle.
        if (pNormal != nullptr && pWnd != nullptr)
            pWnd->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        else
            setPosition(0);
        break;
    }
    case kSkinKindList:
        if (pWnd != nullptr && !r.bCaption)
            pWnd->ModifyStyle(0, LVS_NOCOLUMNHEADER);
        if (auto* pSkinList = dynamic_cast<CSkinListCtrl*>(pWnd))
            HandListValues(*pSkinList, r);
        // The old client pixels are discarded instead of copied along, so the list paints itself
        // afresh at its new place.
        setPosition(SWP_NOCOPYBITS);
        if (auto* pList = dynamic_cast<CListCtrl*>(pWnd)) {
            RECT client;
            pList->GetClientRect(&client);
            // No header counts as no columns; the loop is then not entered and the division by
            // iColumns is not reached.
            const int iColumns = pList->GetHeaderCtrl() != nullptr
                ? static_cast<int>(pList->GetHeaderCtrl()->SendMessage(HDM_GETITEMCOUNT))
                : 0;
            // RecalcLayout scales the columns from these widths. They are appended, so
            // PlaceSkinControls has to clear the map before each placing or old widths would stay
            // in front.
            std::vector<int>& widths = m_designColumns[&r];
            for (int i = 0; i < iColumns; ++i) {
                // Whole pixels only: 100 pixels over 3 columns give 33 each, with 1 left over.
                pList->SetColumnWidth(i, client.Width() / iColumns);
                widths.push_back(pList->GetColumnWidth(i));
            }
        }
        break;
    case kSkinKindContactList:
        setPosition(SWP_NOCOPYBITS);
        break;
    case kSkinKindCallList:
    case kSkinKindHistoryList:
        if (pWnd != nullptr)
            pWnd->ShowWindow(SW_SHOW);
        // These lists take their look from the skin document as a whole, not from the fields of
        // the record.
        if (auto* pList = dynamic_cast<ISkinnedPaneList*>(pWnd))
            pList->ApplySkin(SkinDocument::GetInstance());
        setPosition(SWP_NOCOPYBITS);
        break;
    case kSkinKindImage:
        // Only the name and the natural size: the picture is drawn from the
        // dialog's decoded ones.
        if (r.pImage != nullptr)
            r.pImage->SetImageName(r.sNormalImage);
        break;
    case kSkinKindBrowser:
        setPosition(0);
        if (pWnd != nullptr)
            pWnd->ShowWindow(SW_HIDE);
        // Shown once the page loaded.
        if (auto* pBrowser = dynamic_cast<ISkinBrowserView*>(pWnd))
            pBrowser->Navigate(GetClientUrl() + kBannerPath);
        break;
    case 13:
        if (auto* pMeter = dynamic_cast<CSkinProgressCtrl*>(pWnd)) {
            pMeter->SetBkColor(r.bkColor1);
            pMeter->SetOrientation(r.iOrientation);
            setPosition(0);
            // The colours count as a run from the first: with the first and third given but not
            // the second, only the first is passed on.
            if (r.bColor1Given && r.bColor2Given && r.bColor3Given)
                pMeter->SetColors(&r.textColor1, &r.textColor2, &r.textColor3);
            else if (r.bColor1Given && r.bColor2Given)
                pMeter->SetColors(&r.textColor1, &r.textColor2);
            else if (r.bColor1Given)
                pMeter->SetColors(&r.textColor1);
        } else {
            setPosition(0);
        }
        break;
    case 14:
        if (auto* pSlider = dynamic_cast<CSkinSliderCtrl*>(pWnd)) {
            pSlider->SetBkColor(r.bkColor1);
            pSlider->SetOrientation(r.iOrientation);
        }
        setPosition(0);
        break;
    case 19:
    case 25:
        InstallSkinFont(r.sFontFile);
        if (auto* pCheck = dynamic_cast<CSkinCheckBase*>(pWnd)) {
            // An empty text leaves the caption the box already has.
            if (auto* pBox = dynamic_cast<CSkinCheck*>(pCheck); pBox != nullptr && !r.sText.empty())
                pBox->SetCaption(r.sText);
            pCheck->SetFontName(r.sFontName);
            pCheck->SetBkColor(r.bkColor1);
            pCheck->SetTextColor(r.textColor1);
        }
        move();
        break;
    case kSkinKindOfflineImage: {
        std::vector<uint8_t> bytes;
        // Cleared before reading, so that a failed read leaves no picture of the earlier skin.
        r.offlineImage.clear();
        if (ReadSkinItem(r.sNormalImage, bytes))
            r.offlineImage = std::move(bytes);
        break;
    }
    case 2:
    case 3:
    case 15:
    case 17:
    case 18:
    case kSkinKindEditW:
    case kSkinKindTextBoxW:
        InstallSkinFont(r.sFontFile);
        // Each call returns false unless the window is of its class, so the chain stops at the
        // first match. The result is dropped, as a window of another class is still moved.
        HandFieldValues<CSkinStatic>(pWnd, r) || HandFieldValues<TSkinEditable<CEdit>>(pWnd, r)
            || HandFieldValues<CSkinComboV2>(pWnd, r) || HandFieldValues<CSkinDateTimePicker>(pWnd, r);
        move();
        break;
    case 4:
    case 23:
        HandBoxComboValues<CSkinCombo>(pWnd, r) || HandBoxComboValues<CSkinCountryPrefixCombo>(pWnd, r);
        move();
        break;
    case 16:
        InstallSkinFont(r.sFontFile);
        move();
        break;
    case 11:
        // The link's own blue is unreadable on a dark skin: a layout may give
        // the link ("textcolor"), hover and visited ("color2") colours.
        if (auto* pLink = dynamic_cast<CSkinHyperlink*>(pWnd)) {
            // Each colour is set on its own: a layout that gives only the hover colour leaves the
            // other two as they were.
            if (r.bColor1Given)
                pLink->SetLinkColor(r.textColor1);
            if (r.bHoverColorGiven)
                pLink->SetHoverColor(r.hoverTextColor);
            if (r.bColor2Given)
                pLink->SetVisitedColor(r.textColor2);
        }
        move();
        break;
    default:
        move();
        break;
    }
}

} // namespace Zeq::Ng
