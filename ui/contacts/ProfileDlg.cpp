/*
 * Puts one contact on the controls of a dialog template and fits the window to the rows in use.
 * OnInitDialog prepares the controls once and records where the template placed each row, before
 * anything moves. Each ShowContact then turns the held contact into content, fills the controls
 * and lays them out from those recorded rectangles, so showing one contact after another never
 * adds up shifts. The click handlers work on what the last show left behind and pass calls and
 * requests to the owner, or the homepage to the opener. The window position is restored at
 * creation and saved when the dialog is closed or a contact is added.
 */
#include "ui/contacts/ProfileDlg.h"

#include "client/stores/DisplayPicture.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SysColors.h"
#include "ui/app/base/DesktopFunctions.h"
#include "ui/app/base/WindowPositions.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kPresenceImages = 203;
constexpr UINT kDefaultPicture = 896;
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kLabelGrey = 0x7F7F7F;
constexpr int kProfileDlgTitlePoints = 13;
constexpr UINT kTopSeparator = 1318;
constexpr UINT kMiddleSeparator = 1319;
constexpr UINT kLowerSeparator = 1320;
// Not in row order: 1317, the homepage's label, comes before the VoIP and number labels here but
// last in kRows. That does no harm, as m_labels only serves to colour the labels; do not index it
// by row.
constexpr UINT kLabelIds[13] = {1306, 1304, 1303, 1573, 1262, 1314, 1317, 1340, 1330, 1331, 1332, 1333, 1334};

// Lets LoadContactDisplayPicture put its bytes straight into a picture control. It holds a
// reference only, so the control must outlive it; LoadPicture keeps it on the stack.
class CPictureTarget : public IDisplayPictureImage
{
public:
    explicit CPictureTarget(CGdiImageCtrl& control)
        : m_control(control)
    {
    }
    bool LoadFromMemory(const uint8_t* pBytes, size_t uiSize) override
    {
        return m_control.LoadFromMemory(pBytes, uiSize);
    }

private:
    CGdiImageCtrl& m_control;
};

bool IsShown(const TProfileContent& content, TProfileContent::ERow eRow)
{
    return content.rows[eRow].bShown;
}

} // namespace

// Indexed by TProfileContent::ERow, so an entry must move together with its enumerator, or a value
// lands in another row's control. Leaving an entry out still compiles and fills the end with zero
// ids. The number values 1335 to 1339 must stay consecutive, since the message map and
// DoDataExchange count up from kFirstNumberId.
const std::array<CProfileDlg::TRowIds, TProfileContent::kRowCount> CProfileDlg::kRows = {{
    {1306, 1311},
    {1304, 1312},
    {1303, 1313},
    {1573, 1574},
    {1262, 1263},
    {1314, 1315},
    {1340, 1341},
    {1330, 1335},
    {1331, 1336},
    {1332, 1337},
    {1333, 1338},
    {1334, 1339},
    {1317, 1316},
}};

BEGIN_MESSAGE_MAP(CProfileDlg, CZeqWnd<CDialog>)
ON_BN_CLICKED(kAddContactButton, OnAddContact)
ON_COMMAND_RANGE(kFirstNumberId, kFirstNumberId + TContact::kNumberSlots - 1, OnNumberLink)
ON_STN_CLICKED(kVoipId, OnVoipLink)
ON_MESSAGE(WM_HYPERLINK_CLICKED, OnHomepageClicked)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CProfileDlg::CProfileDlg(IProfileOwner* pOwner)
    : CZeqWnd<CDialog>(true)
    , m_pOwner(pOwner)
    , m_today(&LocalToday)
    , m_opener(&OpenUrl)
{
}

// The window goes first, so that no control still uses the presence icon when it is destroyed.
CProfileDlg::~CProfileDlg()
{
    DestroyWindow();
    if (m_hPresenceIcon != nullptr)
        DestroyIcon(m_hPresenceIcon);
}

bool CProfileDlg::Create(CWnd* pParent)
{
    return CDialog::Create(IDD, pParent);
}

void CProfileDlg::Draw(CDC& dc)
{
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
}

// Ties the member controls to their ids. The presence text and the add button have no member and
// are reached by id instead.
void CProfileDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kPictureId, m_picture);
    DDX_Control(pDX, kTitleId, m_title);
    DDX_Control(pDX, kUserNameId, m_userName);
    DDX_Control(pDX, kPresenceIconId, m_presenceIcon);
    DDX_Control(pDX, kHomepageId, m_homepage);
    const UINT separators[] = {kTopSeparator, kMiddleSeparator, kLowerSeparator};
    for (size_t i = 0; i < m_separators.size(); ++i)
        DDX_Control(pDX, separators[i], m_separators[i]);
    DDX_Control(pDX, kVoipId, m_voip);
    for (UINT i = 0; i < m_numbers.size(); ++i)
        DDX_Control(pDX, kFirstNumberId + i, m_numbers[i]);
    for (size_t i = 0; i < m_labels.size(); ++i)
        DDX_Control(pDX, kLabelIds[i], m_labels[i]);
}

bool CProfileDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_homepage.SetNotifyParent(true);

    m_presenceImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 4);
    std::vector<uint8_t> bytes;
    // If the strip cannot be loaded, the image list stays empty and the dialog is still created.
    if (LoadResourceBytes(kPresenceImages, TResourceId {2, ""}, bytes)) {
        CBitmap strip;
        strip.Attach(LoadBitmapFromMemory(bytes.data(), bytes.size()));
        // Magenta pixels of the strip become transparent. The list copies the images, so the
        // bitmap may go at the end of the block.
        m_presenceImages.Add(&strip, kMagenta);
    }
    GetTranslator().TranslateWindow(this, false);
    for (CStaticAdvanced& label : m_labels)
        label.SetTextColor(kLabelGrey);
    m_voip.SetUnderlineOnHover(true);
    for (CHyperlinkButton& number : m_numbers)
        number.SetUnderlineOnHover(true);
    m_title.SetFontSize(kProfileDlgTitlePoints);
    m_title.SetBkColor(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_BTNFACE), 1);
    m_title.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    m_picture.ModifyStyle(0, WS_BORDER);

    // Every row's place as the template has it; the layout starts from these.
    for (UINT uiId : {kTopSeparator, kMiddleSeparator, kLowerSeparator, kAddContactButton}) {
        // The right side of the assignment is evaluated first (C++17), so TemplateRect finds no
        // entry yet and measures the control itself. If the map inserted its entry first, the
        // lookup would return that empty rectangle.
        m_templateRects[uiId] = TemplateRect(uiId);
    }
    for (const TRowIds& row : kRows) {
        m_templateRects[row.uiLabel] = TemplateRect(row.uiLabel);
        m_templateRects[row.uiValue] = TemplateRect(row.uiValue);
    }

    // Without a saved position the dialog is centred on its parent, or on the work area when the
    // parent is missing or hidden.
    if (!RestoreWindowPosition(this, kPositionName, false)) {
        RECT owner {};
        if (CWnd* pParent = GetParent(); pParent != nullptr && pParent->IsWindowVisible())
            pParent->GetWindowRect(&owner);
        else
            owner = GetScreen().GetWorkArea();
        RECT window;
        GetWindowRect(&window);
        // For an owner from 100 to 900 and a window 300 wide, the left edge is 100 + (800 - 300) /
        // 2 = 350. SWP_NOSIZE makes the two zeros after it meaningless.
        SetWindowPos(nullptr, owner.left + (owner.right - owner.left - (window.right - window.left)) / 2,
            owner.top + (owner.bottom - owner.top - (window.bottom - window.top)) / 2, 0, 0,
            SWP_NOSIZE | SWP_NOZORDER);
    }
    return true;
}

// The recorded rectangle wins over the live one, which Layout may have moved. A control that does
// not exist gives an all-zero rectangle.
RECT CProfileDlg::TemplateRect(UINT uiId) const
{
    if (const auto it = m_templateRects.find(uiId); it != m_templateRects.end())
        return it->second;
    RECT rect {};
    if (CWnd* pItem = GetDlgItem(uiId)) {
        pItem->GetWindowRect(&rect);
        ScreenToClient(&rect);
    }
    return rect;
}

void CProfileDlg::ShowItem(UINT uiId, bool bShow)
{
    if (CWnd* pItem = GetDlgItem(uiId))
        pItem->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

bool CProfileDlg::IsShowing(const std::string& sUserName) const
{
    return GetSafeHwnd() != kNoWindow && IsWindowVisible() && EqualsIgnoringAsciiCase(m_contact.userName, sUserName);
}

// Before Create this does nothing and does not even keep the contact. The contact is copied, so
// the caller's may change or go afterwards while the click handlers still need it.
void CProfileDlg::ShowContact(CWnd*, const TContact* pContact, bool bOfferAdd)
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    GetTranslator().TranslateWindow(this, true);
    if (pContact != nullptr)
        m_contact = *pContact;
    LoadPicture();
    // The date is asked for on every show, so ages stay right in a dialog that lives for days.
    const TProfileContent content = MakeProfileContent(m_contact, m_today());
    FillControls(content, bOfferAdd);
    Layout(content, bOfferAdd);
    m_title.Invalidate();
    Invalidate();
    ShowWindow(SW_SHOW);
    if (m_pOwner != nullptr)
        m_pOwner->RequestDisplayPicture(m_contact.userName);
}

void CProfileDlg::LoadPicture()
{
    CPictureTarget target(m_picture);
    if (!LoadContactDisplayPicture(m_contact.userName, target))
        m_picture.LoadFromResource(kDefaultPicture, "PNG");
    m_picture.ShowWindow(SW_SHOW);
}

// The control gets the new icon before the old one is destroyed, so it never refers to a dead
// handle. m_hPresenceIcon owns the icon until the next call or the destructor.
void CProfileDlg::SetPresenceIcon(int iIcon)
{
    const HICON hIcon = m_presenceImages.ExtractIcon(iIcon);
    m_presenceIcon.SetIcon(hIcon);
    if (m_hPresenceIcon != nullptr)
        DestroyIcon(m_hPresenceIcon);
    m_hPresenceIcon = hIcon;
}

void CProfileDlg::FillControls(const TProfileContent& content, bool)
{
    SetWindowText(content.sCaption);
    m_title.SetText(content.sTitle);
    m_userName.SetWindowText(content.sUserNameLine);
    SetDlgItemText(kPresenceTextId, content.presence.sText);
    SetPresenceIcon(content.presence.iIcon);
    for (size_t i = 0; i < kRows.size(); ++i) {
        const TProfileRow& row = content.rows[i];
        // A hidden row keeps the texts of an earlier contact; Layout hides its controls.
        if (!row.bShown)
            continue;
        // An empty label means the row keeps the one it has; only the number rows bring their own.
        if (!row.sLabel.empty())
            SetDlgItemText(kRows[i].uiLabel, row.sLabel);
        if (kRows[i].uiValue == kHomepageId)
            m_homepage.SetText(row.sValue);
        else
            SetDlgItemText(kRows[i].uiValue, row.sValue);
    }
    // Only a web address becomes a link; anything else stays text.
    m_sHomepageUrl = content.sHomepageUrl;
    m_homepage.SetURL(m_sHomepageUrl);
    m_homepage.SetLinkColor(m_sHomepageUrl.empty() ? GetSysColor(COLOR_BTNTEXT) : RGB(0, 0, 255));
}

void CProfileDlg::Layout(const TProfileContent& content, bool bOfferAdd)
{
    using E = TProfileContent;
    const bool bTop = IsShown(content, E::kBirthDate) || IsShown(content, E::kGender) || IsShown(content, E::kCompany);
    const bool bMiddle = IsShown(content, E::kLanguage) || IsShown(content, E::kLocation);
    bool bLower = IsShown(content, E::kHomepage);
    for (int i = 0; i < TContact::kNumberSlots; ++i)
        bLower = bLower || IsShown(content, static_cast<E::ERow>(E::kNumber0 + i));

    // The items in their fixed order: a separator alone or a row's pair.
    struct TItem
    {
        UINT uiFirst;
        UINT uiSecond;
        bool bShown;
    };
    // The loops take ranges of ERow: birth date to company, language to location, then VoIP to the
    // end. A new enumerator joins the group whose range it falls into.
    std::vector<TItem> order;
    order.push_back({kTopSeparator, 0, bTop});
    for (int i = E::kBirthDate; i <= E::kCompany; ++i)
        order.push_back({kRows[i].uiLabel, kRows[i].uiValue, content.rows[i].bShown});
    order.push_back({kMiddleSeparator, 0, bMiddle});
    for (int i = E::kLanguage; i <= E::kLocation; ++i)
        order.push_back({kRows[i].uiLabel, kRows[i].uiValue, content.rows[i].bShown});
    order.push_back({kLowerSeparator, 0, bLower});
    for (int i = E::kVoip; i < E::kRowCount; ++i)
        order.push_back({kRows[i].uiLabel, kRows[i].uiValue, content.rows[i].bShown});

    std::vector<TProfileLayoutItem> items;
    for (const TItem& item : order) {
        // A pair is as high as its lower control needs: a label from 90 to 105 beside a value from
        // 90 to 108 gives 18. Separators have no second id.
        const RECT first = TemplateRect(item.uiFirst);
        int iBottom = first.bottom;
        if (item.uiSecond != 0)
            iBottom = std::max<int>(iBottom, TemplateRect(item.uiSecond).bottom);
        items.push_back({static_cast<int>(first.top), iBottom - static_cast<int>(first.top), item.bShown});
    }
    const RECT button = TemplateRect(kAddContactButton);
    const TProfileLayout layout = LayoutProfile(
        TemplateRect(kTopSeparator).bottom, items, bOfferAdd, static_cast<int>(button.bottom - button.top));
    for (size_t i = 0; i < order.size(); ++i) {
        for (UINT uiId : {order[i].uiFirst, order[i].uiSecond}) {
            if (uiId == 0)
                continue;
            ShowItem(uiId, order[i].bShown);
            if (!order[i].bShown)
                continue;
            // Label and value get the same top, while left edge and size stay those of the
            // template.
            const RECT rect = TemplateRect(uiId);
            GetDlgItem(uiId)->MoveWindow(static_cast<int>(rect.left), layout.tops[i],
                static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top));
        }
    }
    CWnd* pButton = GetDlgItem(kAddContactButton);
    if (bOfferAdd)
        pButton->MoveWindow(static_cast<int>(button.left), layout.iButtonTop,
            static_cast<int>(button.right - button.left), static_cast<int>(button.bottom - button.top));
    pButton->ShowWindow(bOfferAdd ? SW_SHOW : SW_HIDE);
    pButton->EnableWindow(bOfferAdd);

    // The layer's window size is its client size plus whatever frame it
    // reports; the window manager draws the caption.
    RECT window;
    RECT client;
    GetWindowRect(&window);
    GetClientRect(&client);
    const int iFrame = static_cast<int>((window.bottom - window.top) - (client.bottom - client.top));
    // With a window of 430 and a client area of 400 the frame is 30, so a layout of 250 asks for
    // 280. The width is unchanged.
    SetWindowPos(nullptr, 0, 0, static_cast<int>(window.right - window.left), layout.iClientHeight + iFrame,
        SWP_NOMOVE | SWP_NOZORDER);
}

// For a contact that is not an account nothing happens and the dialog stays open. Without an owner
// it still closes, but nobody is asked.
void CProfileDlg::OnAddContact()
{
    if (m_contact.kind != TContact::kAccount)
        return;
    if (m_pOwner != nullptr)
        m_pOwner->AskAddContact(m_contact);
    SaveWindowPosition(this, kPositionName, false);
    EndDialog(IDOK);
}

// The control's own text is the number FillControls put there, so the id need not be mapped back
// to a slot.
void CProfileDlg::OnNumberLink(UINT uiId)
{
    const std::string sNumber = GetDlgItemText(uiId);
    if (m_pOwner != nullptr && !sNumber.empty())
        m_pOwner->CallNumberFromProfile(sNumber);
}

// Takes the stored number, because the row's text carries a leading plus sign.
void CProfileDlg::OnVoipLink()
{
    if (m_pOwner != nullptr && !m_contact.voipInNumber.empty())
        m_pOwner->CallNumberFromProfile(m_contact.voipInNumber);
}

// The address is empty when the homepage is plain text, so clicking such a text opens nothing.
LRESULT CProfileDlg::OnHomepageClicked(WPARAM, LPARAM)
{
    if (!m_sHomepageUrl.empty() && m_opener)
        m_opener(m_sHomepageUrl);
    return 0;
}

void CProfileDlg::OnClose()
{
    SaveWindowPosition(this, kPositionName, false);
    EndDialog(IDCANCEL);
}

} // namespace Zeq::Ng
