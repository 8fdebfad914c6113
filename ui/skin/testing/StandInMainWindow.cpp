/*
 * Builds a main skin window with seven panes out of dialog templates made in memory. One table of
 * ids drives both halves: Templates turns it into dialog items, and Create walks it again to bind
 * a skin control to each entry. Kinds without a registered class get plain windows for as long as
 * the object lives. Create goes from tables and classes to dialogs, then controls, then the skin
 * and its layout; the destructor takes the windows down and unregisters the classes it added.
 */
#include "ui/skin/testing/StandInMainWindow.h"

#include <array>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// One registered id: the dialog (empty for the main window), the kind and
// the id as the application spells it.
struct TStandInId
{
    // Must match an entry of kPanes exactly, including case, or Create finds no dialog for the
    // control.
    const char* pszPane;
    int32_t iKind;
    const char* pszId;
};

// The position fixes the template id: entry p uses kMainTemplate + 1 + p, as the main window takes
// the first.
constexpr const char* kPanes[] = {"Start", "contacts", "numpad", "DirectCall", "Sms", "CallList", "ActiveCalls"};

// The index gives the control id, 1000 + i, in both the templates and Create: "close" is 1000 and
// "minimize" 1001. Inserting a row shifts the later ids in both places alike.
constexpr TStandInId kIds[] = {
    {"", 1, "close"}, {"", 1, "minimize"}, {"", 1, "maximize"}, {"", 1, "Profile"}, {"", 1, "AddContact"},
    {"", 1, "Chat"}, {"", 1, "SpeakerPhone"}, {"", 1, "Search"}, {"", 1, "buycredit"},
    {"", 1, "offhook.directcall"}, {"", 1, "offhook"}, {"", 1, "onhook"}, {"", 1, "button.size"},
    {"", 1, "options"}, {"", 1, "liveupdate"}, {"", 1, "show.start"}, {"", 1, "show.contacts"},
    {"", 1, "show.dialpad"}, {"", 1, "show.directcall"}, {"", 1, "show.sms"}, {"", 1, "show.calllist"},
    {"", 1, "show.activecalls"}, {"", 4, "infocombo"}, {"", 20, "credits"}, {"", 20, "freedays"},
    {"", 11, "link.addcredits"}, {"", 11, "link.todo"}, {"", 11, "link.changes"}, {"", 14, "volume"},
    {"", 14, "recording"}, {"ActiveCalls", 5, "ActiveCallList"}, {"ActiveCalls", 13, "MicLevel"},
    {"ActiveCalls", 13, "SpeakerLevel"}, {"ActiveCalls", 14, "ActiveCalls.Volume"},
    {"contacts", 6, "contactlist"}, {"CallList", 5, "calllist1"}, {"Start", 21, "tip"},
    {"DirectCall", 15, "directcall.info"}, {"DirectCall", 15, "directcall.st_anr"},
    {"DirectCall", 15, "directcall.st_bnr"}, {"DirectCall", 17, "directcall.cb_callerid"},
    {"DirectCall", 3, "directcall.tb_bnr"}, {"DirectCall", 1, "directcall.phonebook"},
    {"DirectCall", 1, "directcall.call"}, {"DirectCall", 1, "directcall.help"}, {"numpad", 15, "numpad.info"},
    {"numpad", 1, "numpad.0"}, {"numpad", 1, "numpad.1"}, {"numpad", 1, "numpad.2"}, {"numpad", 1, "numpad.3"},
    {"numpad", 1, "numpad.4"}, {"numpad", 1, "numpad.5"}, {"numpad", 1, "numpad.6"}, {"numpad", 1, "numpad.7"},
    {"numpad", 1, "numpad.8"}, {"numpad", 1, "numpad.9"}, {"numpad", 1, "numpad.asterisk"},
    {"numpad", 1, "numpad.hash"}, {"Sms", 15, "sms.st_callerid"}, {"Sms", 15, "sms.st_recipient"},
    {"Sms", 15, "sms.st_text"}, {"Sms", 15, "sms.st_timetosend"}, {"Sms", 15, "sms.st_now"},
    {"Sms", 15, "sms.st_later"}, {"Sms", 16, "sms.st_charsleft"}, {"Sms", 16, "sms.st_currenttime"},
    {"Sms", 17, "sms.cb_callerid"}, {"Sms", 3, "sms.tb_recipient"}, {"Sms", 27, "sms.tb_text"},
    {"Sms", 1, "sms.add"}, {"Sms", 1, "sms.send"}, {"Sms", 19, "sms.rb_now"}, {"Sms", 19, "sms.rb_later"},
    {"Sms", 18, "sms.dt_date"}, {"Sms", 18, "sms.dt_time"},
};

// The layer's window class a kind's template control has.
const char* TemplateClass(int32_t iKind)
{
    // Kinds without a case, such as 11, 15, 20 and 21, fall through to a plain static control.
    switch (iKind) {
    case 1:
    case 19:
        return "Button";
    case 2:
    case 3:
        return "Edit";
    case 18:
        return "SysDateTimePick32";
    case 4:
    case 17:
        return "ComboBox";
    case 5:
    case 6:
    case 7:
    case 8:
        return "SysListView32";
    case 13:
        return "ZeqSkinProgressCtrl";
    case 14:
        return "msctls_trackbar32";
    default:
        return "Static";
    }
}

DWORD TemplateStyle(int32_t iKind)
{
    switch (iKind) {
    case 5:
    case 6:
    case 7:
    case 8:
        return WS_CHILD | WS_VISIBLE | LVS_REPORT;
    case 19:
        return WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
    default:
        return WS_CHILD | WS_VISIBLE;
    }
}

// Returns an object that has no window yet, unlike NewOwnEdit.
CWnd* NewPlain(CWnd&, UINT)
{
    return new CWnd;
}

CWnd* NewList(CWnd&, UINT)
{
    return new CListCtrl;
}

// Creates its window at once, because kinds that make their own window are left out of the
// templates and so have no dialog item to take over.
CWnd* NewOwnEdit(CWnd& dialog, UINT uiId)
{
    auto* pEdit = new CWnd;
    pEdit->Create("Edit", "", WS_CHILD | WS_VISIBLE, RECT {}, &dialog, uiId);
    return pEdit;
}

// Plain windows for the kinds whose classes are not in the program yet;
// the kinds it registered.
std::vector<int32_t> RegisterStandInClasses()
{
    std::vector<int32_t> kinds;
    for (int32_t iKind = 1; iKind < kSkinKindCount; ++iKind) {
        // Skips kinds that already have a class, so a real one is not replaced and the returned
        // list names just what the destructor has to unregister.
        if (!GetSkinKindRule(iKind).bCreate || GetSkinControlClass(iKind) != nullptr)
            continue;
        // The list range is tested first, so kinds 5 to 8 get a CListCtrl whatever
        // SkinKindMakesOwnWindow says.
        RegisterSkinControlClass(iKind,
            iKind >= 5 && iKind <= 8 ? &NewList
                : SkinKindMakesOwnWindow(iKind) ? &NewOwnEdit
                                                : &NewPlain);
        kinds.push_back(iKind);
    }
    return kinds;
}

bool IsPane(const TStandInId& id, const std::string& sPane)
{
    // Comparing through std::string compares the text; two char pointers would compare addresses.
    return sPane == id.pszPane;
}

// The templates, built once and kept for the program's life.
struct TTemplates
{
    // One list for each pane plus the main window's at index 0. The dialogs point into these
    // lists, so a list must not grow once its dialog has been added.
    std::array<std::vector<TDialogItemTemplate>, std::size(kPanes) + 1> items;
    std::vector<TDialogTemplate> dialogs;
    TResourceTables tables {};

    // The finished object holds pointers into its own vectors, so a copy would still point at the
    // original; Templates hands out a reference to a single instance.
    TTemplates()
    {
        for (size_t d = 0; d <= std::size(kPanes); ++d) {
            const std::string sPane = d == 0 ? "" : kPanes[d - 1];
            for (size_t i = 0; i < std::size(kIds); ++i) {
                // Leaves out controls of other panes and kinds that create their own window.
                if (!IsPane(kIds[i], sPane) || SkinKindMakesOwnWindow(kIds[i].iKind))
                    continue;
                items[d].push_back({TemplateClass(kIds[i].iKind), kIds[i].pszId, static_cast<UINT>(1000 + i),
                    TemplateStyle(kIds[i].iKind), 0, 0, 0, 20, 10});
            }
            // d = 0 is the main window, 1 is "Start" and 7 is "ActiveCalls", matching the ids
            // Create computes.
            const UINT uiId = CStandInMainWindow::kMainTemplate + static_cast<UINT>(d);
            dialogs.push_back({uiId, d == 0 ? WS_POPUP | WS_CAPTION : WS_CHILD, 0, 0, 0, 290, 340,
                "ZeriDarevo", "", "MS Shell Dlg", 8, 0, items[d].data(), items[d].size()});
        }
        // Comes after the loop because push_back may move the dialogs and leave an earlier data()
        // pointer dangling.
        tables = {nullptr, 0, dialogs.data(), dialogs.size(), nullptr, 0};
    }
};

const TTemplates& Templates()
{
    static const TTemplates templates;
    return templates;
}

} // namespace

struct CStandInMainWindow::TPane
{
    std::string sViewId;
    std::unique_ptr<CSkinDialog> pDialog;
};

// Defined here, where TPane is complete, since the members include owning pointers to it.
CStandInMainWindow::CStandInMainWindow() = default;

CStandInMainWindow::~CStandInMainWindow()
{
    // Panes first: the main window's records point at them.
    for (auto& pPane : m_panes)
        pPane->pDialog->DestroyWindow();
    // Null when Create was not called, so an object that was never created can be destroyed too.
    if (m_pMain != nullptr)
        m_pMain->DestroyWindow();
    // The windows are gone before their dialog objects are freed, and panes are freed before the
    // main dialog they were given as parent.
    m_panes.clear();
    m_pMain.reset();
    // These kinds had no class before Create, so a null entry puts the registry back as it was.
    for (int32_t iKind : m_standInKinds)
        RegisterSkinControlClass(iKind, nullptr);
}

// Returns false at the first step that fails and leaves what was built so far to the destructor.
bool CStandInMainWindow::Create()
{
    SetResourceTables(&Templates().tables);
    // Has to precede the CreateSkinControl calls below, which need a class for the kinds they
    // create.
    m_standInKinds = RegisterStandInClasses();
    m_pMain = std::make_unique<CSkinDialog>(kMainTemplate, true);
    if (!m_pMain->Create(kMainTemplate))
        return false;
    m_pMain->SetViewId("MainView");
    for (size_t p = 0; p < std::size(kPanes); ++p) {
        auto pPane = std::make_unique<TPane>();
        pPane->sViewId = kPanes[p];
        const UINT uiTemplate = kMainTemplate + 1 + static_cast<UINT>(p);
        pPane->pDialog = std::make_unique<CSkinDialog>(uiTemplate, false, m_pMain.get());
        if (!pPane->pDialog->Create(uiTemplate, m_pMain.get()) || m_pMain->AttachView(kPanes[p], pPane->pDialog.get()) == nullptr)
            return false;
        // A pane joins the list after it has been created and attached, so Pane cannot find one
        // that is half built.
        m_panes.push_back(std::move(pPane));
    }
    // Runs after the pane loop because Pane must be able to find each dialog named in the table.
    for (size_t i = 0; i < std::size(kIds); ++i) {
        const TStandInId& id = kIds[i];
        CSkinDialog* pDialog = *id.pszPane == '\0' ? m_pMain.get() : Pane(id.pszPane);
        const UINT uiControl = static_cast<UINT>(1000 + i);
        // Kinds 20 and 21 are bound by hand: a CWnd subclasses the static control from the
        // template and is then attached. m_attached owns these objects, because the dialog
        // receives a raw pointer.
        if (id.iKind == 20 || id.iKind == 21) {
            auto pText = std::make_unique<CWnd>();
            if (!pText->SubclassWindow(pDialog->GetDlgItem(uiControl)->GetSafeHwnd()))
                return false;
            pDialog->AttachSkinControl(id.iKind, id.pszId, pText.get());
            m_attached.push_back(std::move(pText));
        } else if (pDialog->CreateSkinControl(id.iKind, id.pszId, uiControl) == nullptr) {
            return false;
        }
    }
    // The controls exist by now, so the skin is loaded over a full set and PlaceSkinControls can
    // lay them out from it.
    if (!m_pMain->LoadSkinFromResource(kBuiltInSkinResource))
        return false;
    m_pMain->PlaceSkinControls();
    ShowPane("Start");
    m_pMain->ShowWindow(SW_SHOW);
    return true;
}

// Matches the id exactly and returns nullptr for an unknown one. The dialog stays owned by this
// object.
CSkinDialog* CStandInMainWindow::Pane(const std::string& sViewId)
{
    for (auto& pPane : m_panes)
        if (pPane->sViewId == sViewId)
            return pPane->pDialog.get();
    return nullptr;
}

void CStandInMainWindow::ShowPane(const std::string& sViewId)
{
    // Goes through the whole list, so showing one pane hides the others; an unknown id hides them
    // all.
    for (auto& pPane : m_panes)
        pPane->pDialog->ShowWindow(pPane->sViewId == sViewId ? SW_SHOW : SW_HIDE);
}

} // namespace Zeq::Ng
