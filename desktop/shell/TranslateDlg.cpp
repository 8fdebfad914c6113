/*
 * Edits a translation of the program's texts in a two-column list, original and translation, and
 * exchanges it with language files, CSV files and the running translator. The list rows are the
 * working data. The members behind the edit boxes are only copies: UpdateData(true) reads them
 * from the boxes and UpdateData(false) writes them back, so each handler has to call these in the
 * right order. Selecting a row brings its texts into the boxes, and leaving it or pressing Enter
 * takes the translation back. m_sFilePath is empty for a new language, and m_bModified decides
 * whether the user is asked before rows are replaced or the window is hidden.
 */
#include "desktop/shell/TranslateDlg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "client/kernel/TranslatedStrings.h"
#include "desktop/ApplicationServices.h"
#include "desktop/shell/Resources.h"
#include "desktop/translation/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "platform/Files.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/Screen.h"
#include "util/LabelSettings.h"
#include "util/LanguageList.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kCaptionId = 1263;
constexpr UINT kOriginalHeaderId = 278;
constexpr UINT kTranslationHeaderId = 279;
constexpr UINT kNewLanguageId = 410;
constexpr int kColumnWidth = 300;
// Used both to restore and to save the window position, so the two must keep the same prefix.
constexpr const char* kPositionPrefix = "TranslateDlg";
// Pairs of label and pattern separated by bars, with a double bar as the end mark.
constexpr const char* kLanguageFilter = "Language files (*.lang)|*.lang|All Files (*.*)|*.*||";
constexpr const char* kCsvFilter = "Comma Seperated File (*.csv)|*.csv||";

// The initial items of the call-settings page's combo box, which no
// resource table holds as texts.
constexpr const char* kCallSettingsItems[] = {
    "Never", "Always", "When offline", "When offline, away or not available"};

// The list's key, as the translator's: the whole text, A to Z read as a to z.
std::string Folded(const std::string& sText)
{
    std::string sFolded = sText;
    for (char& c : sFolded) {
        // Only ASCII capitals change. The bytes of other UTF-8 characters lie outside this range
        // and pass through untouched.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return sFolded;
}

std::string Trimmed(const std::string& sText)
{
    const char* pszBlanks = " \t\r\n";
    const size_t uiStart = sText.find_first_not_of(pszBlanks);
    // Empty or all-blank text ends here; past this point a last non-blank character is certain to
    // exist.
    if (uiStart == std::string::npos)
        return {};
    return sText.substr(uiStart, sText.find_last_not_of(pszBlanks) - uiStart + 1);
}

bool EndsWithLang(const std::string& sPath)
{
    // Case is ignored, so "DE.LANG" counts. The length check comes first because substr would
    // otherwise get a wrapped-around start.
    return sPath.size() >= 5 && Folded(sPath.substr(sPath.size() - 5)) == ".lang";
}

bool HasExtension(const std::string& sPath)
{
    const size_t uiName = sPath.find_last_of('/');
    const size_t uiDot = sPath.find_last_of('.');
    // The dot must come after the last slash: "/a.b/list" has no extension, "/a/list.txt" has one.
    return uiDot != std::string::npos && (uiName == std::string::npos || uiDot > uiName);
}

std::string Quoted(const std::string& sText)
{
    std::string sQuoted = "\"";
    for (const char c : sText) {
        // A quote inside a field is doubled, the CSV way of telling it from the closing one: a"b
        // becomes "a""b".
        if (c == '"')
            sQuoted += '"';
        sQuoted += c;
    }
    return sQuoted + "\"";
}

int CompareData(LPARAM lParam1, LPARAM lParam2, LPARAM)
{
    // Compared rather than subtracted, since the difference of two LPARAM values need not fit an
    // int.
    return lParam1 < lParam2 ? -1 : (lParam1 > lParam2 ? 1 : 0);
}

int CompareTexts(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    // The list hands over only item data, so the texts come from the map whose address
    // SortByColumn passes. Every row's item data must be a key in it, as at() throws otherwise.
    const auto& texts = *reinterpret_cast<const std::map<LPARAM, std::string>*>(lParamSort);
    // Compares byte by byte, so capitals sort before small letters: "Zoom" before "about".
    return texts.at(lParam1).compare(texts.at(lParam2));
}

} // namespace

BEGIN_MESSAGE_MAP(CTranslateDlg, CDialog)
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
ON_WM_TIMER()
ON_NOTIFY(NM_DBLCLK, CTranslateDlg::kListId, OnListDoubleClick)
ON_NOTIFY(LVN_ITEMCHANGED, CTranslateDlg::kListId, OnListItemChanged)
ON_NOTIFY(LVN_COLUMNCLICK, CTranslateDlg::kListId, OnColumnClick)
ON_CBN_SELCHANGE(CTranslateDlg::kLanguagesId, OnLanguageSelChange)
ON_EN_CHANGE(CTranslateDlg::kLanguageNameId, OnLanguageNameChange)
ON_COMMAND(CTranslateDlg::kOpenId, OnFileOpen)
ON_COMMAND(CTranslateDlg::kSaveId, OnFileSave)
ON_COMMAND(CTranslateDlg::kSaveAsId, OnFileSaveAs)
ON_COMMAND(CTranslateDlg::kExportId, OnExport)
ON_COMMAND(CTranslateDlg::kImportId, OnImport)
ON_COMMAND(CTranslateDlg::kActivateId, OnActivate)
END_MESSAGE_MAP()

CTranslateDlg::CTranslateDlg(IMainWindow& mainWindow)
    : CDialog(kTemplateId)
    , m_mainWindow(mainWindow)
{
}

void CTranslateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The list and the combo box are bound to their controls for good; the other members are
    // copies that go stale as soon as the user types.
    DDX_Control(pDX, kListId, m_list);
    DDX_Text(pDX, kOriginalId, m_sOriginal);
    DDX_Text(pDX, kTranslationId, m_sTranslation);
    DDX_Text(pDX, kLanguageNameId, m_sLanguageName);
    DDX_Text(pDX, kRevisionId, m_iRevision);
    DDX_Control(pDX, kLanguagesId, m_languages);
}

bool CTranslateDlg::OnInitDialog()
{
    // Has to come first: it binds m_list and m_languages to their controls, which the code below
    // uses.
    CDialog::OnInitDialog();
    IApplicationServices* pApp = GetApplicationServices();
    if (pApp != nullptr)
        pApp->SetDialogIcons(*this);
    // No row is selected yet, so there is nothing the boxes could edit.
    EnableBoxes(false);
    m_resizer.Init(this);
    // Near and far together tie both edges and stretch a control, while a single anchor with
    // KEEP_SIZE moves it along with that edge. The list takes up the spare height, and the boxes
    // below it widen and follow the bottom.
    constexpr int kGrow = CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_FAR;
    constexpr int kFixed = CDialogResizer::ANCHOR_NEAR | CDialogResizer::ANCHOR_KEEP_SIZE;
    constexpr int kFollowFar = CDialogResizer::ANCHOR_FAR | CDialogResizer::ANCHOR_KEEP_SIZE;
    m_resizer.SetAnchorById(kListId, kGrow, kGrow);
    m_resizer.SetAnchorById(kOriginalId, kGrow, kFollowFar);
    m_resizer.SetAnchorById(kTranslationId, kGrow, kFollowFar);
    m_resizer.SetAnchorById(kCaptionId, kFixed, kFollowFar);
    for (const UINT uiId : {1261U, 1416U, 1262U, 1264U, 1265U, 1240U, 1417U, 1418U})
        m_resizer.SetAnchorById(uiId, kFixed, kFixed);

    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // Keeps the selected row marked while the focus is in the translation box, where the user
    // spends the time.
    m_list.ModifyStyle(0, LVS_SHOWSELALWAYS);
    m_list.InsertColumn(0, LoadResourceString(kOriginalHeaderId), LVCFMT_LEFT, kColumnWidth);
    m_list.InsertColumn(1, LoadResourceString(kTranslationHeaderId), LVCFMT_LEFT, kColumnWidth);
    FillLanguageCombo();
    GetTranslator().TranslateWindow(this, true);
    // With no stored position the window is centred in the work area: 800 wide on 1280 gives a
    // left edge of (1280 - 800) / 2 = 240 from the area's own left.
    if (pApp == nullptr || !pApp->RestoreWindowPosition(this, kPositionPrefix, true)) {
        RECT window;
        GetWindowRect(&window);
        const RECT screen = GetScreen().GetWorkArea();
        MoveWindow(screen.left + (screen.Width() - window.Width()) / 2,
            screen.top + (screen.Height() - window.Height()) / 2, window.Width(), window.Height(), false);
    }
    // The title is refreshed by this timer, so code that changes the path or the modified flag
    // need not touch it.
    SetTimer(kTitleTimer, kTitleMs);
    return true;
}

void CTranslateDlg::ShowOrClose()
{
    // The window is created on first use and afterwards only hidden, so rows and edits survive
    // closing.
    if (GetSafeHwnd() == kNoWindow && !Create(kTemplateId, nullptr))
        return;
    if (IsWindowVisible()) {
        // Goes through OnClose, so unsaved changes are asked about here too.
        SendMessage(WM_CLOSE);
        return;
    }
    ShowWindow(SW_SHOW);
    // Filled only once; a later showing finds the rows from before.
    if (m_list.GetItemCount() == 0)
        FillList();
}

bool CTranslateDlg::IsShown() const
{
    return GetSafeHwnd() != kNoWindow && IsWindowVisible();
}

void CTranslateDlg::Retranslate()
{
    FillLanguageCombo();
    GetTranslator().TranslateWindow(this, true);
}

// Turns raw resource texts into the rows worth translating, without duplicates and in alphabetical
// order. Texts that differ only in case share a key, and emplace keeps the first: "Open" followed
// by "open" lists just "Open".
std::vector<std::string> CTranslateDlg::ListedOriginals(const std::vector<std::string>& texts)
{
    std::map<std::string, std::string> table;
    for (const std::string& sText : texts) {
        // Leaves out a lone percent sign, texts with a %1 placeholder, and those starting with
        // five dashes; rfind from position 0 tests only the beginning.
        if (sText == "%" || sText.find("%1") != std::string::npos || sText.rfind("-----", 0) == 0)
            continue;
        table.emplace(Folded(sText), sText);
    }
    std::vector<std::string> listed;
    for (const auto& [sKey, sText] : table) {
        const std::string sTrimmed = Trimmed(sText);
        // Blanks are ignored for this test, so "  #x" is dropped as well. The text itself is
        // listed untrimmed, because loading and importing look rows up by the exact text.
        if (!sTrimmed.empty() && sTrimmed.front() != '#')
            listed.push_back(sText);
    }
    return listed;
}

void CTranslateDlg::FillList()
{
    CResources resources;
    resources.Load();
    std::vector<std::string> texts = resources.GetTexts();
    texts.insert(texts.end(), std::begin(kCallSettingsItems), std::end(kCallSettingsItems));
    for (const std::string& sText : ListedOriginals(texts)) {
        const int iRow = m_list.InsertItem(m_list.GetItemCount(), sText);
        m_list.SetItemText(iRow, 1, "");
    }
    // Each row's place in the sorted list becomes its item data. RestoreListOrder returns to this
    // order and SortByColumn uses it as the key, so the numbers must stay unique.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetItemData(i, static_cast<DWORD_PTR>(i));
}

// Returns true only when the user cancels, and the caller must then stop before changing anything.
// With nothing modified it returns false without asking.
bool CTranslateDlg::AskSaveChanges()
{
    if (!m_bModified)
        return false;
    const int iAnswer = Ask("You have made changes, should the changes be saved", GetProductName(), MB_YESNOCANCEL);
    if (iAnswer == IDCANCEL)
        return true;
    if (iAnswer == IDYES)
        OnFileSave();
    return false;
}

void CTranslateDlg::FillLanguageCombo()
{
    m_languages.ResetContent();
    // The entry for a new language comes first, so language i stands at i + 1, and
    // OnLanguageSelChange takes the one off again.
    m_languages.AddString(LoadTranslatedString(kNewLanguageId));
    const CLanguageList& languages = m_mainWindow.GetLanguageList();
    for (int i = 0; i < languages.GetCount(); ++i) {
        std::string sName;
        languages.GetName(i, sName);
        m_languages.AddString(sName);
    }
    m_languages.SetCurSel(0);
}

void CTranslateDlg::ClearTranslations()
{
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        m_list.SetItemText(i, 1, "");
}

void CTranslateDlg::LoadLanguageFile()
{
    // A separate translator, so that looking at a file does not change the texts of the running
    // program.
    CTranslator translator;
    if (!translator.Load(m_sFilePath))
        return;
    ShowTranslator(translator);
    UpdateData(false);
    // Cleared after the boxes are written, so that a change notice for the name box cannot leave a
    // freshly loaded file marked as modified.
    m_bModified = false;
}

void CTranslateDlg::ShowTranslator(const CTranslator& translator)
{
    // A file is shown in the original order, whatever column was sorted before.
    RestoreListOrder();
    m_sLanguageName = translator.GetLanguageName();
    m_iRevision = translator.GetRevision();
    m_sOriginal.clear();
    m_sTranslation.clear();
    // Written first, so unselecting finds nothing changed to ask about.
    UpdateData(false);
    // The search restarts from the top each time, as a deselected row no longer matches. Every
    // deselection runs OnListItemChanged, which compares the row with the now empty box; callers
    // must have cleared the translations, or it would ask about them.
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(-1, LVNI_SELECTED))
        m_list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    translator.ForEachPair([this](const std::string& sOriginal, const std::string& sTranslation) {
        const std::string sKey = Folded(sOriginal);
        for (int i = 0; i < m_list.GetItemCount(); ++i) {
            const std::string sText = m_list.GetItemText(i, 0);
            // The text must match exactly, case included. Pairs from the file that have no such
            // row are passed over.
            if (Folded(sText) == sKey && sText == sOriginal) {
                m_list.SetItemText(i, 1, sTranslation);
                break;
            }
        }
    });
    UpdateData(false);
}

void CTranslateDlg::SaveToFile()
{
    // Name and revision may just have been typed, so they are fetched before use.
    UpdateData(true);
    CTranslator translator;
    translator.LoadFromEditor(m_sLanguageName, m_iRevision, GetRows());
    // Only a successful save clears the flag; after a failure the title keeps its star and the
    // user is asked again later.
    if (translator.Save(m_sFilePath))
        m_bModified = false;
}

void CTranslateDlg::RestoreListOrder()
{
    // Sorting by the item data given in FillList undoes any column sort.
    m_list.SortItems(CompareData, 0);
}

void CTranslateDlg::SortByColumn(int iColumn)
{
    std::map<LPARAM, std::string> texts;
    // Copied beforehand because the comparison sees item data, not rows. The map is local, which
    // is enough as the sort is over when SortItems returns.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        texts[static_cast<LPARAM>(m_list.GetItemData(i))] = m_list.GetItemText(i, iColumn);
    m_list.SortItems(CompareTexts, reinterpret_cast<LPARAM>(&texts));
}

CTranslateDlg::TRows CTranslateDlg::GetRows() const
{
    TRows rows;
    // Reads the list only, in its present order. Text still just in the translation box is not
    // included, and untranslated rows come with an empty second part.
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        rows.emplace_back(m_list.GetItemText(i, 0), m_list.GetItemText(i, 1));
    return rows;
}

void CTranslateDlg::OnCsvLine(int32_t, const CsvFile::CStringArray& fields)
{
    // The reader calls this for each line: field 0 is the original, field 1 the translation. Lines
    // without a translation carry nothing to import.
    if (fields.size() < 2 || fields[1].empty())
        return;
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        // Only rows still empty are filled, so the first line for a text wins and later ones have
        // no effect.
        if (m_list.GetItemText(i, 1).empty() && m_list.GetItemText(i, 0) == fields[0]) {
            m_list.SetItemText(i, 1, fields[1]);
            m_bModified = true;
            return;
        }
    }
}

int CTranslateDlg::SelectedRow() const
{
    // The first selected row, or -1 if there is none; callers rely on the negative value.
    return m_list.GetNextItem(-1, LVNI_SELECTED);
}

bool CTranslateDlg::TranslationHasFocus() const
{
    const CWnd* pFocus = GetFocus();
    return pFocus != nullptr && pFocus == GetDlgItem(kTranslationId);
}

void CTranslateDlg::StoreTranslation()
{
    const int iRow = SelectedRow();
    if (iRow < 0)
        return;
    // Takes the member, not the box, so UpdateData(true) must have run before, as
    // PreTranslateMessage does. Once row and box agree, moving on raises no question.
    m_list.SetItemText(iRow, 1, m_sTranslation);
    m_bModified = true;
}

void CTranslateDlg::MoveSelection(int iRow)
{
    // A row outside the list is ignored and the selection stays where it is.
    if (iRow < 0 || iRow >= m_list.GetItemCount())
        return;
    const int iOld = SelectedRow();
    // The old row is released first, so OnListItemChanged finishes with it before the new row's
    // texts go into the boxes.
    if (iOld >= 0)
        m_list.SetItemState(iOld, 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetItemState(iRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(iRow, false);
    // Puts the cursor back in the box, so the user can type, press Enter and go on without the
    // mouse.
    if (CWnd* pTranslation = GetDlgItem(kTranslationId))
        pTranslation->SetFocus();
}

bool CTranslateDlg::PreTranslateMessage(MSG* pMsg)
{
    if (GetSafeHwnd() == kNoWindow)
        return CDialog::PreTranslateMessage(pMsg);
    // Done for each message, so that the key handling below works with what was typed last.
    UpdateData(true);
    if (pMsg->message != WM_KEYDOWN)
        return CDialog::PreTranslateMessage(pMsg);
    const bool bControl = IsKeyDown(VK_CONTROL);
    const int iSelected = SelectedRow();
    if (pMsg->wParam == VK_RETURN && !bControl) {
        // Enter counts only in the translation box and with a row selected. It stores the text and
        // steps to the next row; on the last row it only stores.
        if (TranslationHasFocus() && iSelected >= 0) {
            StoreTranslation();
            if (iSelected + 1 < m_list.GetItemCount())
                MoveSelection(iSelected + 1);
        }
    } else if (pMsg->wParam == VK_DOWN && bControl) {
        if (iSelected >= 0 && TranslationHasFocus())
            StoreTranslation();
        // With nothing selected, Ctrl+Down starts at the first row; Ctrl+Up does nothing in that
        // case.
        if (iSelected < 0)
            MoveSelection(0);
        else if (iSelected + 1 < m_list.GetItemCount())
            MoveSelection(iSelected + 1);
    } else if (pMsg->wParam == VK_UP && bControl) {
        if (iSelected >= 0 && TranslationHasFocus())
            StoreTranslation();
        if (iSelected > 0)
            MoveSelection(iSelected - 1);
    } else if (pMsg->wParam == 'Z' && bControl) {
        // Ctrl+Z puts the original into the box as a starting point. The row itself changes only
        // when the text is stored.
        m_sTranslation = m_sOriginal;
        UpdateData(false);
        if (CWnd* pTranslation = GetDlgItem(kTranslationId))
            pTranslation->SetFocus();
        // Reported as handled, so the edit box does not run its own undo on the same key; the
        // other keys are still passed on to the base class.
        return true;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CTranslateDlg::OnListItemChanged(NMHDR* pNotify, LRESULT* pResult)
{
    *pResult = 0;
    // Fetches the typed text first, since it is about to be compared and then replaced.
    UpdateData(true);
    const auto* pChange = reinterpret_cast<const NMLISTVIEW*>(pNotify);
    // One notice covers many kinds of change; only a row going from selected to unselected can
    // leave unsaved text in the box.
    const bool bLost = (pChange->uOldState & LVIS_SELECTED) != 0 && (pChange->uNewState & LVIS_SELECTED) == 0;
    // Uses the row from the notice, because SelectedRow may already name another one. The box
    // still holds the text of the row being left.
    if (bLost && pChange->iItem >= 0 && m_list.GetItemText(pChange->iItem, 1) != m_sTranslation
        && Ask("You have made changes.\r\nShould these changes be applied?", "Changes in the translation",
               MB_YESNO | MB_ICONQUESTION)
            == IDYES) {
        m_list.SetItemText(pChange->iItem, 1, m_sTranslation);
        m_bModified = true;
    }
    // With no row or several selected there is no single text to edit, so the boxes are emptied
    // and disabled.
    if (m_list.GetSelectedCount() == 1) {
        const int iRow = SelectedRow();
        EnableBoxes(true);
        m_sOriginal = m_list.GetItemText(iRow, 0);
        m_sTranslation = m_list.GetItemText(iRow, 1);
    } else {
        EnableBoxes(false);
        m_sOriginal.clear();
        m_sTranslation.clear();
    }
    UpdateData(false);
}

void CTranslateDlg::OnListDoubleClick(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    if (CWnd* pTranslation = GetDlgItem(kTranslationId))
        pTranslation->SetFocus();
}

void CTranslateDlg::OnColumnClick(NMHDR* pNotify, LRESULT* pResult)
{
    *pResult = 0;
    // The column number comes with the notice: 0 sorts by original, 1 by translation.
    SortByColumn(reinterpret_cast<const NMLISTVIEW*>(pNotify)->iSubItem);
}

void CTranslateDlg::OnLanguageSelChange()
{
    if (AskSaveChanges()) {
        UpdateData(false);
        return;
    }
    UpdateData(true);
    ClearTranslations();
    const int iChoice = m_languages.GetCurSel();
    // Entry 0 is the new language, and -1 means no choice. Both start empty at revision 1 without
    // a path, so the next save asks for a file name.
    if (iChoice <= 0) {
        m_sLanguageName.clear();
        m_iRevision = 1;
        m_sFilePath.clear();
        UpdateData(false);
        return;
    }
    std::string sPath;
    // The first combo entry is not in the language list: choice 3 is language 2.
    m_mainWindow.GetLanguageList().GetPath(iChoice - 1, sPath);
    m_sFilePath = sPath;
    LoadLanguageFile();
}

void CTranslateDlg::OnLanguageNameChange()
{
    m_bModified = true;
}

void CTranslateDlg::OnTimer(UINT_PTR uiId)
{
    // Timers that are not this dialog's go to the default handling.
    if (uiId != kTitleTimer) {
        Default();
        return;
    }
    // The plain title is remembered at the first tick, before anything is added, so path and star
    // are not appended again each time. A changed file ends up as title, " - /tmp/de.lang" and
    // "*".
    if (m_sBaseCaption.empty())
        m_sBaseCaption = GetWindowText();
    std::string sCaption = m_sBaseCaption;
    if (!m_sFilePath.empty())
        sCaption += " - " + m_sFilePath;
    if (m_bModified)
        sCaption += "*";
    // Written only when different, which spares the title bar a redraw on every tick.
    if (GetWindowText() != sCaption)
        SetWindowText(sCaption);
}

void CTranslateDlg::OnFileOpen()
{
    if (AskSaveChanges())
        return;
    std::string sPath;
    // Nothing has been touched up to here, so cancelling the chooser leaves rows and path as they
    // were.
    if (!ChooseFile(false, kLanguageFilter, sPath))
        return;
    ClearTranslations();
    m_sFilePath = sPath;
    // An opened file is not tied to an entry of the list, so the combo box goes back to its first
    // one.
    m_languages.SetCurSel(0);
    LoadLanguageFile();
}

void CTranslateDlg::OnFileSave()
{
    if (m_sFilePath.empty())
        OnFileSaveAs();
    else
        SaveToFile();
}

void CTranslateDlg::OnFileSaveAs()
{
    std::string sPath;
    if (!ChooseFile(true, {}, sPath))
        return;
    // "de" becomes "de.lang" and "de.txt" becomes "de.txt.lang", while "DE.LANG" stays as it is.
    if (!EndsWithLang(sPath))
        sPath += ".lang";
    // Set before saving, as SaveToFile writes to this path and later saves reuse it.
    m_sFilePath = sPath;
    SaveToFile();
}

void CTranslateDlg::OnExport()
{
    std::string sPath;
    if (!ChooseFile(true, kCsvFilter, sPath))
        return;
    // Unlike saving a language file, any extension the user typed is kept: "list" becomes
    // "list.csv", "list.txt" stays.
    if (!HasExtension(sPath))
        sPath += ".csv";
    const std::string sSeparator = ListSeparator();
    std::string sContent;
    // Every row is written, untranslated ones with an empty second field, which OnCsvLine skips
    // when the file is read back.
    for (const auto& [sOriginal, sTranslation] : GetRows())
        sContent += Quoted(sOriginal) + sSeparator + Quoted(sTranslation) + "\r\n";
    std::string sError;
    if (!SaveFileAtomically(sPath, sContent, sError))
        Ask("The file could not be opened.", GetProductName(), MB_OK | MB_ICONWARNING);
}

void CTranslateDlg::OnImport()
{
    if (AskSaveChanges())
        return;
    std::string sPath;
    if (!ChooseFile(false, kCsvFilter, sPath))
        return;
    // Needed before reading, because OnCsvLine fills only empty translations.
    ClearTranslations();
    std::ifstream file(sPath, std::ios::binary);
    if (!file) {
        Ask(std::strerror(errno), GetProductName(), MB_OK);
        return;
    }
    CsvFile::CCsvFile reader;
    // Passes itself as the receiver, so each line comes back through OnCsvLine. Taking front() is
    // valid because ListSeparator never returns an empty string.
    reader.ReadFile(file, ListSeparator().front(), *this);
    m_languages.SetCurSel(0);
}

void CTranslateDlg::OnActivate()
{
    UpdateData(true);
    // Loads the rows into the translator of the running program, so a translation can be tried out
    // without saving it.
    GetTranslator().LoadFromEditor(m_sLanguageName, m_iRevision, GetRows());
    // Must follow the load, since the open windows take their new texts from that translator.
    m_mainWindow.RetranslateOpenWindows();
    // A language that was never saved has no file to name as the program's language.
    if (!m_sFilePath.empty())
        m_mainWindow.SetLanguageFile(m_sFilePath);
}

void CTranslateDlg::OnClose()
{
    if (AskSaveChanges())
        return;
    if (IApplicationServices* pApp = GetApplicationServices())
        pApp->SaveWindowPosition(this, kPositionPrefix, true);
    // Hidden rather than destroyed, so ShowOrClose can bring it back with its rows.
    ShowWindow(SW_HIDE);
}

void CTranslateDlg::OnSize(UINT, int, int)
{
    m_resizer.Resize();
    Default();
}

bool CTranslateDlg::OnSetCursor(CWnd*, UINT, UINT)
{
    // The resizer gets the first say; the default handling runs only if it did not set a cursor.
    return m_resizer.OnSetCursor() || Default() != 0;
}

void CTranslateDlg::OnLButtonDown(UINT, POINT point)
{
    m_resizer.OnLButtonDown(point.x, point.y);
    Default();
}

void CTranslateDlg::OnPaint()
{
    // The paint DC is needed even when little is drawn: it marks the area as painted, without
    // which WM_PAINT would keep coming.
    CPaintDC dc(this);
    m_resizer.OnPaint(dc);
}

bool CTranslateDlg::ChooseFile(bool bSave, const std::string& sFilter, std::string& sPath)
{
    TFileChooserRequest request;
    request.bSave = bSave;
    request.sFilter = sFilter;
    return GetFileChooser().ChooseFile(this, request, &sPath);
}

int CTranslateDlg::Ask(const std::string& sText, const std::string& sCaption, UINT uiType)
{
    return GetMessageBoxes().MessageBox(this, sText, sCaption, uiType);
}

void CTranslateDlg::EnableBoxes(bool bEnable)
{
    for (const UINT uiId : {kOriginalId, kTranslationId}) {
        // A box that does not exist is skipped, so this can be called at any stage of the dialog's
        // life.
        if (CWnd* pBox = GetDlgItem(uiId))
            pBox->EnableWindow(bEnable);
    }
}

std::string CTranslateDlg::ListSeparator() const
{
    const IApplicationServices* pApp = GetApplicationServices();
    const std::string sSeparator = pApp != nullptr ? pApp->GetLocaleListSeparator() : std::string();
    // Falls back to a comma when there are no application services or the locale names no
    // separator. Export and import both ask here, so files written under one locale setting read
    // back under the same one.
    return sSeparator.empty() ? "," : sSeparator;
}

} // namespace Zeq::Ng
