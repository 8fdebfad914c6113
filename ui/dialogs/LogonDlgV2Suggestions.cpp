/*
 * Lets the user pick one of five generated names or type another, with m_iChosen as the one record
 * of the choice. Clicks, typing and new suggestions go through Choose, which sets the buttons and
 * then OK. The owner fills m_sBaseName before calling MakeSuggestions and reads the result from
 * GetChosenName.
 */
#include "ui/dialogs/LogonDlgV2Suggestions.h"

#include "desktop/translation/Translator.h"
#include "ui/dialogs/AccountInput.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The button ids must stay consecutive: OnChoice subtracts this one, so 1099 gives index 2 and
// 1102 gives 5, which is kOwnName.
constexpr UINT kFirstButtonId = 1097;
constexpr UINT kOwnButtonId = 1102;
constexpr UINT kOwnNameId = 1019;
constexpr UINT kNoteId = 1441;
constexpr COLORREF kNoteColour = RGB(128, 128, 128);

} // namespace

BEGIN_MESSAGE_MAP(CLogonDlgV2Suggestions, CLogonPage)
ON_COMMAND_RANGE(kFirstButtonId, kOwnButtonId, OnChoice)
ON_EN_CHANGE(kOwnNameId, OnOwnNameChanged)
END_MESSAGE_MAP()

CLogonDlgV2Suggestions::CLogonDlgV2Suggestions(ELogonPageHost eHost)
    : CLogonPage(IDD, eHost)
    , m_random(std::random_device {}())
{
}

void CLogonDlgV2Suggestions::DoDataExchange(CDataExchange* pDX)
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        DDX_Control(pDX, kFirstButtonId + static_cast<UINT>(i), m_buttons[i]);
    DDX_Control(pDX, kOwnNameId, m_ownName);
    DDX_Control(pDX, kNoteId, m_note);
}

bool CLogonDlgV2Suggestions::OnInitDialog()
{
    CLogonPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    m_note.SetTextColor(kNoteColour);
    Choose(0);
    return true;
}

void CLogonDlgV2Suggestions::MakeSuggestions()
{
    m_suggestions = MakeSuggestedNames(m_sBaseName, m_random);
    if (GetSafeHwnd() == kNoWindow)
        return;
    for (size_t i = 0; i < m_suggestions.size(); ++i)
        m_buttons[i].SetWindowText(m_suggestions[i]);
    m_ownName.SetWindowText("");
    // Must follow the emptying of the edit, whose change notification can select the own name
    // through OnOwnNameChanged.
    Choose(0);
}

std::string CLogonDlgV2Suggestions::GetChosenName() const
{
    if (m_iChosen == kOwnName)
        return GetSafeHwnd() != kNoWindow ? m_ownName.GetWindowText() : std::string();
    // Valid for 0 to 4 only; 5 was handled above.
    return m_suggestions[static_cast<size_t>(m_iChosen)];
}

void CLogonDlgV2Suggestions::Choose(int iIndex)
{
    m_iChosen = iIndex;
    if (GetSafeHwnd() == kNoWindow)
        return;
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i].SetCheck(static_cast<int>(i) == iIndex);
    UpdateOkState();
}

void CLogonDlgV2Suggestions::UpdateOkState()
{
    if (GetSafeHwnd() != kNoWindow)
        EnableHostOk(m_iChosen != kOwnName || !m_ownName.GetWindowText().empty());
}

void CLogonDlgV2Suggestions::OnChoice(UINT uiId)
{
    Choose(static_cast<int>(uiId - kFirstButtonId));
}

void CLogonDlgV2Suggestions::OnOwnNameChanged()
{
    // The first keystroke moves the choice to the own name; later ones only need OK brought up to
    // date.
    if (m_iChosen != kOwnName)
        Choose(kOwnName);
    else
        UpdateOkState();
}

} // namespace Zeq::Ng
