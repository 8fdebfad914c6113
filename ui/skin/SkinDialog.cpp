/*
 * Keeps a dialog's controls as records under lower-cased skin ids and fills those records from a
 * skin's XML layout. A loader clears the old skin, opens the zip, resource or folder and hands the
 * parsed layout to ApplySkin. That walks the document with one working record: attributes gather
 * in it, and the next node or the end of the walk hands it to the dialog's view fields or to the
 * record of that id. Panes then parse the same document and share one pixel budget, which the top
 * window enforces. Controls have to be registered before loading, since an element whose id has no
 * record is dropped unless the parser makes one.
 */
#include "ui/skin/SkinDialog.h"

#include <algorithm>

#include "desktop/translation/Translator.h"
#include "framework/core/ZeqBase.h"
#include "platform/ui/SysColors.h"
#include "ui/skin/SkinButton2.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinSyntax.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "ui/skin/base/SkinFolder.h"
#include "ui/skin/base/XmlDocument.h"
#include "ui/skin/base/ZipArchive.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Changes only A to Z. Other bytes, such as those of UTF-8 letters, pass through, so the length
// stays the same and the locale plays no part.
std::string Lower(std::string_view sText)
{
    std::string sLower(sText);
    std::transform(sLower.begin(), sLower.end(), sLower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return sLower;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// Steps four characters past each hit, so "listview" counts one and "viewview" two. The name must
// be lower-case already.
size_t CountViews(const std::string& sLowerName)
{
    size_t uiCount = 0;
    for (size_t uiPos = sLowerName.find("view"); uiPos != std::string::npos; uiPos = sLowerName.find("view", uiPos + 4))
        ++uiCount;
    return uiCount;
}

} // namespace

// The parser's state during one walk.
struct CSkinDialog::TWalk
{
    // An element on the path to the current one: the length of its path
    // and the views named on it, so that no path is scanned twice.
    struct TLevel
    {
        size_t uiPathLength;
        size_t uiViews;
    };

    // The views on the path of the element sName under sParentPath.
    void Enter(const std::string& sParentPath, const std::string& sName)
    {
        // Levels longer than the parent's path belong to branches the walk has left. With lengths
        // 4, 9 and 14 for Skin, Skin/View and Skin/View/Edit, a new child of Skin pops 14 and 9;
        // the 4 is the parent itself and stays.
        while (!levels.empty() && levels.back().uiPathLength > sParentPath.size())
            levels.pop_back();
        const size_t uiParentViews = levels.empty() ? 0 : levels.back().uiViews;
        // The 1 stands for the separator between path and name; an element at the top has none.
        const size_t uiLength = sParentPath.empty() ? sName.size() : sParentPath.size() + 1 + sName.size();
        levels.push_back(TLevel {uiLength, uiParentViews + CountViews(Lower(sName))});
    }
    size_t Views() const { return levels.empty() ? 0 : levels.back().uiViews; }

    CSkinDialog* pDialog;
    TSkinControl* pWork;
    std::vector<TLevel> levels;
};

CSkinDialog::CSkinDialog(UINT uiTemplateId, bool bMainWindow, CWnd* pParent)
    : CZeqWnd<CDialogEx>(true)
    , m_viewMaskColor(GetSysColor(COLOR_BTNFACE))
    , m_bkColor(GetSysColor(COLOR_BTNFACE))
    , m_bMainWindow(bMainWindow)
{
    m_uiTemplateId = uiTemplateId;
    m_pParentWnd = pParent;
}

CSkinDialog::~CSkinDialog()
{
    // The image rows point at records that m_controls holds too, so this table is only emptied.
    // Deleting through both would free a record twice.
    m_images.Clear();
    // An owner's record may be gone already (a member of the derived class).
    std::vector<TSkinControl*> records;
    std::string sKey;
    TSkinRow* pRow = nullptr;
    for (int32_t r = m_controls.GetFirst(sKey, pRow); r == 1; r = m_controls.GetNext(sKey, pRow))
        if (!pRow->bOwnersRecord)
            records.push_back(pRow->pRecord);
    // Emptied before the records go, so a lookup made while a control is being destroyed finds
    // nothing instead of a freed record.
    m_controls.Clear();
    for (TSkinControl* pRecord : records) {
        pRecord->DestroyControl();
        delete pRecord;
    }
    if (m_hBackground != nullptr)
        DeleteObject(m_hBackground);
}

bool CSkinDialog::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // Has to follow the base initialisation, so that the template's controls are there to be
    // translated.
    GetTranslator().TranslateWindow(this, false);
    return true;
}

CSkinDialog::TSkinControl* CSkinDialog::Lookup(const std::string& sLowerId)
{
    TSkinRow* pRow = nullptr;
    return m_controls.Get(sLowerId, pRow) == 1 ? pRow->pRecord : nullptr;
}

// An id of 100 characters passes, one of 101 is traced and refused. The id must come lower-cased,
// because the table's keys are.
bool CSkinDialog::CheckNewId(const std::string& sLowerId)
{
    if (sLowerId.size() > kMaxIdLength) {
        CZeqBase::GetInstance().Trace("Skin: the id \"%.40s...\" is longer than %zu characters; skipped",
            sLowerId.c_str(), kMaxIdLength);
        return false;
    }
    return Lookup(sLowerId) == nullptr;
}

void CSkinDialog::Insert(TSkinControl* pRecord, bool bOwnersRecord)
{
    // The id was checked: new and storable.
    m_controls.Insert(pRecord->sId, TSkinRow {pRecord, bOwnersRecord});
}

// The window is bound before any record exists, so a failure on the way only has to delete the
// control. The table is untouched then and the same id can be tried again.
CSkinDialog::TSkinControl* CSkinDialog::CreateSkinControl(int32_t iKind, const std::string& sId, UINT uiControlId)
{
    const std::string sLowerId = Lower(sId);
    if (!GetSkinKindRule(iKind).bCreate || !CheckNewId(sLowerId))
        return nullptr;
    // The create rule was asked about the kind requested; from here on the class, the window rule,
    // the record and the ownership follow the narrowed list kind.
    const int32_t iStoredKind = iKind == kSkinKindList ? SkinListKind(sLowerId, false) : iKind;
    const TSkinControlNew pfnNew = GetSkinControlClass(iStoredKind);
    if (pfnNew == nullptr) {
        CZeqBase::GetInstance().Trace("Skin: no control class for kind %d (\"%s\")", iStoredKind, sLowerId.c_str());
        return nullptr;
    }
    CWnd* pControl = pfnNew(*this, uiControlId);
    if (pControl == nullptr)
        return nullptr;
    // A class that makes its own window may still hand back an object without one, which counts as
    // a failure.
    if (SkinKindMakesOwnWindow(iStoredKind)) {
        if (pControl->GetSafeHwnd() == kNoWindow) {
            delete pControl;
            return nullptr;
        }
    } else {
        CWnd* pTemplateControl = GetDlgItem(uiControlId);
        if (pTemplateControl == nullptr || !pControl->SubclassWindow(pTemplateControl->GetSafeHwnd())) {
            delete pControl;
            return nullptr;
        }
    }
    if (auto* pButton = dynamic_cast<CSkinButton2*>(pControl))
        pButton->SetSkinId(sLowerId);
    auto* pRecord = new TSkinControl;
    pRecord->iKind = iStoredKind;
    pRecord->sId = sLowerId;
    pRecord->pControl = pControl;
    pRecord->bOwnsControl = GetSkinKindRule(iStoredKind).bRecordDeletes;
    Insert(pRecord);
    return pRecord;
}

// Only stores the pointer and binds no window, unlike CreateSkinControl. The caller's object has
// to stay alive as long as the record is in the table.
CSkinDialog::TSkinControl* CSkinDialog::AttachSkinControl(int32_t iKind, const std::string& sId, CWnd* pControl)
{
    const std::string sLowerId = Lower(sId);
    if (!GetSkinKindRule(iKind).bAttach || !CheckNewId(sLowerId))
        return nullptr;
    auto* pRecord = new TSkinControl;
    pRecord->iKind = iKind;
    pRecord->sId = sLowerId;
    pRecord->pControl = pControl;
    Insert(pRecord);
    return pRecord;
}

CSkinDialog::TSkinControl* CSkinDialog::AttachView(const std::string& sId, CSkinDialog* pChild)
{
    const std::string sLowerId = Lower(sId);
    if (pChild == nullptr || !CheckNewId(sLowerId))
        return nullptr;
    auto* pRecord = new TSkinControl;
    pRecord->iKind = kSkinKindView;
    pRecord->sId = sLowerId;
    pRecord->pControl = pChild;
    Insert(pRecord);
    pChild->SetViewId(sLowerId);
    // The depth is taken over once, here. A pane that has panes of its own must therefore be
    // attached to its parent before it attaches them.
    pChild->m_iDepth = m_iDepth + 1;
    return pRecord;
}

CSkinDialog::TSkinControl* CSkinDialog::AttachRecord(const std::string& sId, TSkinControl* pRecord)
{
    const std::string sLowerId = Lower(sId);
    if (pRecord == nullptr || !CheckNewId(sLowerId))
        return nullptr;
    pRecord->iKind = kSkinKindCtrl;
    pRecord->sId = sLowerId;
    pRecord->pControl = nullptr;
    pRecord->bOwnsControl = false;
    // The flag makes the destructor pass the record over. Loading and clearing a skin still visit
    // it, so the owner has to keep it alive for as long as skins are loaded or cleared.
    Insert(pRecord, true);
    return pRecord;
}

CWnd* CSkinDialog::GetSkinControl(const std::string& sId)
{
    TSkinControl* pRecord = Lookup(Lower(sId));
    return pRecord != nullptr ? pRecord->pControl : nullptr;
}

// On a miss pRecord keeps the value the caller had in it.
bool CSkinDialog::FindSkinControl(const std::string& sId, TSkinControl*& pRecord)
{
    TSkinControl* pFound = Lookup(Lower(sId));
    if (pFound == nullptr)
        return false;
    pRecord = pFound;
    return true;
}

void CSkinDialog::ClearSkin()
{
    m_iViewLeft = m_iViewTop = m_iViewWidth = m_iViewHeight = -1;
    m_iViewLeftBase = m_iViewTopBase = m_iViewWidthBase = m_iViewHeightBase = 0;
    if (m_hBackground != nullptr)
        DeleteObject(m_hBackground);
    // Set to null so that neither a second clear nor the destructor deletes the bitmap again.
    m_hBackground = nullptr;
    m_decoded.clear();
    // Zeroes only this dialog's own count. A pane counts in the top window's budget through
    // m_pBudget, which is left as it is.
    m_ownBudget = {};
    m_pArchive.reset();
    // A record keeps the id it is registered under: credit controls are
    // known by it whether the next skin names them or not.
    ForEachSkinControl([](TSkinControl& record) {
        std::string sId = std::move(record.sId);
        record.Reset();
        record.sId = std::move(sId);
    });
}

bool CSkinDialog::LoadSkinFromArchive(CZipArchive& archive, int32_t iSource)
{
    std::string sText;
    if (!ReadSkinLayout(archive, sText))
        return false;
    SkinDocument::GetInstance().LoadXmlFromArchive(sText, archive);
    // SkinDocument was given the archive while it was open, so closing has to wait until here. The
    // dialog's own parse below needs only the text.
    archive.Close();
    CXmlDocument document;
    if (!document.LoadXml(sText))
        return false;
    // Set once the layout has parsed, so a broken layout does not change the recorded source.
    m_iSkinSource = iSource;
    return ApplySkin(document);
}

bool CSkinDialog::LoadSkinFromZip(const std::string& sPath)
{
    // Clearing comes before opening: a file that cannot be opened or parsed leaves the dialog
    // without a skin, not with the former one.
    ClearSkin();
    CZipArchive archive;
    if (!archive.OpenFile(sPath))
        return false;
    // The panes read their pictures from the same source.
    m_sSkinSourcePath = sPath;
    return LoadSkinFromArchive(archive, SkinSourceZip);
}

bool CSkinDialog::LoadSkinFromResource(uint16_t uiId)
{
    ClearSkin();
    CZipArchive archive;
    if (!OpenSkinResource(uiId, archive))
        return false;
    m_uiSkinResourceId = uiId;
    return LoadSkinFromArchive(archive, SkinSourceResource);
}

bool CSkinDialog::LoadSkinFromFolder(const std::string& sFolder)
{
    ClearSkin();
    std::string sPath;
    std::vector<uint8_t> text;
    if (!FindSkinFolderItem(sFolder, kSkinLayoutName, sPath) || !LoadFileBytes(sPath, text))
        return false;
    // This text is for SkinDocument. The dialog's own parse below loads the file again into a
    // document of its own.
    SkinDocument::GetInstance().LoadXml(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), sFolder);
    CXmlDocument document;
    if (!document.LoadFile(sPath))
        return false;
    m_iSkinSource = SkinSourceFolder;
    m_sSkinSourcePath = sFolder;
    return ApplySkin(document);
}

bool CSkinDialog::ApplySkin(CXmlDocument& document)
{
    // Pictures and the archive belong to the skin applied last.
    m_decoded.clear();
    // Only the top window points at its own budget. For a pane the pointer leads to the top
    // window's count, which is under way at that moment and must not start again.
    if (m_pBudget == &m_ownBudget)
        m_ownBudget = {};
    m_pArchive.reset();
    // Records the new layout does not name keep this mark: Draw passes over such images and
    // GoOnline does not show such controls.
    ForEachSkinControl([](TSkinControl& record) { record.bApplied = false; });
    TSkinControl work;
    TWalk walk {this, &work, {}};
    document.Walk(&walk, &CSkinDialog::OnWalkEvent, false);
    // Follows the walk, because the walk puts the picture names into the records.
    bool bPicturesFit = DecodeSkinPictures();
    std::vector<CSkinDialog*> panes;
    ForEachSkinControl([&](TSkinControl& record) {
        if (record.iKind == kSkinKindView)
            panes.push_back(static_cast<CSkinDialog*>(record.pControl));
    });
    for (CSkinDialog* pPane : panes) {
        pPane->m_iSkinSource = m_iSkinSource;
        pPane->m_sSkinSourcePath = m_sSkinSourcePath;
        pPane->m_uiSkinResourceId = m_uiSkinResourceId;
        // Set before the pane's ApplySkin, so that its pictures add to the shared count. The
        // pointer leads into the top window, which must outlive the pane's use of it.
        pPane->m_pBudget = m_pBudget;
        // The call stands first in the condition; the other way round, one refusal would leave the
        // panes after it unparsed.
        bPicturesFit = pPane->ApplySkin(document) && bPicturesFit;
    }
    // Panes only report the excess. The top window clears them and itself once it has all results.
    // The limit of 16 * 1024 * 1024 pixels equals one picture of 4096 by 4096.
    if (!bPicturesFit && m_pBudget == &m_ownBudget) {
        CZeqBase::GetInstance().Trace("Skin: the skin's pictures are larger than %llu pixels; the skin is refused",
            static_cast<unsigned long long>(kMaxSkinPixels));
        for (CSkinDialog* pPane : panes)
            pPane->ClearSkin();
        ClearSkin();
    }
    return bPicturesFit;
}

void CSkinDialog::OnWalkEvent(void* pData, int iEvent, const std::string& sPath, const std::string& sName,
    const std::string& sParentId, const std::string& sAttributeName, const std::string& sAttributeValue, bool)
{
    auto* pWalk = static_cast<TWalk*>(pData);
    switch (iEvent) {
    case CXmlDocument::WalkNode:
        pWalk->Enter(sPath, sName);
        // A node's attributes arrive in later events, so the element before it is complete only
        // now.
        pWalk->pDialog->EndElement(*pWalk->pWork, &sName);
        break;
    case CXmlDocument::WalkAttribute:
        pWalk->pDialog->OnAttribute(*pWalk->pWork, pWalk->Views(), sParentId, sAttributeName, sAttributeValue);
        break;
    default:
        // No further node follows the last element; without this call it would not reach its
        // record.
        pWalk->pDialog->EndElement(*pWalk->pWork, nullptr);
        break;
    }
}

void CSkinDialog::EndElement(TSkinControl& work, const std::string* pNextName)
{
    if (!work.sId.empty()) {
        // The view's own id is tested first, so it wins over a record registered under the same
        // id.
        if (EqualNoCase(work.sId, m_sViewId)) {
            m_iViewLeft = work.iLeft;
            m_iViewTop = work.iTop;
            m_iViewWidth = work.iWidth;
            m_iViewHeight = work.iHeight;
            m_iViewLeftBase = work.iLeftBase;
            m_iViewTopBase = work.iTopBase;
            m_iViewWidthBase = work.iWidthBase;
            m_iViewHeightBase = work.iHeightBase;
            m_sViewBkImage = work.sNormalImage;
            m_viewMaskColor = work.bkColor;
            m_bkColor = work.bkColor;
            m_uiViewBkMode = work.uiBkMode;
            m_bViewCaption = work.bCaption;
        } else if (TSkinControl* pRecord = Lookup(work.sId); pRecord != nullptr) {
            // The kind has to be corrected before CopyFrom, as work is reset right after it.
            if (work.sId == "activecalllist")
                work.iKind = kSkinKindCallList;
            else if (work.sId == "calllist1")
                work.iKind = kSkinKindHistoryList;
            pRecord->CopyFrom(work);
        }
    }
    work.Reset();
    if (pNextName != nullptr) {
        // Names the table does not hold, the root among them, keep the kind.
        const int32_t iKind = SkinElementKind(*pNextName);
        if (iKind >= 0)
            work.iKind = iKind;
    }
}

void CSkinDialog::OnAttribute(TSkinControl& work, size_t uiViews, const std::string& sParentId,
    const std::string& sName, const std::string& sValue)
{
    const std::string sLowerValue = Lower(sValue);
    // Tested for each attribute and ahead of the depth check, so the value marks the element
    // whichever attribute carries it.
    if (sLowerValue == "contactlist")
        work.iKind = kSkinKindContactList;
    // Every pane has depth 1: an element under another pane's view still
    // applies; only the parser's own records are bound to their parent view.
    const bool bOwnDepth = static_cast<int64_t>(uiViews) - 1 == m_iDepth;
    // View elements pass at other depths too: a pane's view lies one level below its parent, and
    // the parent's record from AttachView needs its values.
    if (!bOwnDepth && work.iKind != kSkinKindView)
        return;
    if (!EqualNoCase(sName, "id")) {
        work.InterpretAttribute(sName, sLowerValue, sValue);
        return;
    }
    // Returning before sId is set leaves the element without an id, and EndElement then drops it.
    if (sLowerValue.size() > kMaxIdLength) {
        CZeqBase::GetInstance().Trace("Skin: the id \"%.40s...\" is longer than %zu characters; skipped",
            sLowerValue.c_str(), kMaxIdLength);
        return;
    }
    work.sId = sLowerValue;
    // The parser makes records only for elements directly under this dialog's view. The kind
    // passed on was set from the element's name at its node event.
    if (EqualNoCase(sParentId, m_sViewId) && !sLowerValue.empty() && sLowerValue[0] != '#')
        CreateParsedRecord(work.iKind, sLowerValue);
}

void CSkinDialog::CreateParsedRecord(int32_t iKind, const std::string& sLowerId)
{
    // Parsed records survive ClearSkin, so a later load finds the id here and fills the same
    // record again.
    if ((iKind != kSkinKindImage && iKind != kSkinKindBrowser && iKind != kSkinKindOfflineImage)
        || Lookup(sLowerId) != nullptr)
        return;
    auto* pRecord = new TSkinControl;
    pRecord->iKind = iKind;
    pRecord->sId = sLowerId;
    if (iKind == kSkinKindImage) {
        pRecord->pImage = std::make_unique<CSkinImage>(&SkinDocument::GetInstance());
        // An image stands in both tables: Draw walks m_images, while m_controls serves lookups and
        // the final delete.
        m_images.Insert(sLowerId, TSkinRow {pRecord, false});
    } else if (iKind == kSkinKindBrowser) {
        // The browser's class makes it a silent view without scroll bars.
        const TSkinControlNew pfnNew = GetSkinControlClass(kSkinKindBrowser);
        pRecord->pControl = pfnNew != nullptr ? pfnNew(*this, kSkinBrowserPaneId) : nullptr;
        // Checked ahead of Insert, so a browser that failed leaves nothing registered and the next
        // load tries again.
        if (pRecord->pControl == nullptr || pRecord->pControl->GetSafeHwnd() == kNoWindow) {
            // No report leaves the machine; the trace keeps it.
            CZeqBase::GetInstance().Trace("Browser error: The browser object could not be created");
            delete pRecord->pControl;
            delete pRecord;
            return;
        }
    }
    Insert(pRecord);
}

} // namespace Zeq::Ng
