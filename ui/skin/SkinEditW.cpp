/*
 * Runs a multi-line edit box whose text is exchanged as UTF-16 and held to a limit in which some
 * characters take two places. The window itself keeps UTF-8, converted on each read and write.
 * SaveState records text and selection, and EnforceLimit compares the current text with that
 * record, so the record must be older than the change.
 */
#include "ui/skin/SkinEditW.h"

#include "platform/TextCodec.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Each of these takes two places of the limit.
constexpr char16_t kExtensionChars[] = u"^{}\\[~]|\u20AC";
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;

} // namespace

CSkinEditW::CSkinEditW(CWnd* pDialog)
{
    if (!CreateEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
            RECT {100, 50, 350, 130}, pDialog, 0))
        return;
    ModifyStyle(WS_BORDER, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL);
    ModifyStyleEx(WS_EX_CLIENTEDGE, WS_EX_NOPARENTNOTIFY);
    LOGFONT logFont {};
    // The field makes its own copy of the dialog's font, because a window does not own the font it
    // is given.
    if (CFont* pFont = pDialog != nullptr ? pDialog->GetFont() : nullptr; pFont != nullptr && pFont->GetLogFont(&logFont)) {
        logFont.lfCharSet = kFieldCharset;
        if (m_font.CreateFontIndirect(&logFont))
            SetFont(&m_font);
    }
}

CSkinEditW::~CSkinEditW()
{
    // A window without a parent has nobody else to end it.
    if (GetParent() == nullptr)
        DestroyWindow();
    else
        UnsubclassWindow();
}

std::u16string CSkinEditW::GetTextW() const
{
    return Utf8ToUtf16(GetWindowText());
}

void CSkinEditW::SetTextW(const std::u16string& sText)
{
    SetWindowText(Utf16ToUtf8(sText));
}

bool CSkinEditW::IsExtensionChar(char16_t c)
{
    return std::u16string_view(kExtensionChars).find(c) != std::u16string_view::npos;
}

void CSkinEditW::SaveState()
{
    m_sAccepted = GetTextW();
    GetSel(m_iAcceptedStart, m_iAcceptedEnd);
}

int CSkinEditW::CountExtensionChars(const std::u16string& sText) const
{
    int iCounted = 0;
    for (size_t i = 0; i < sText.size(); ++i) {
        // Counts only characters that still fit with both places: with a limit of 10 the first may
        // stand at index 8 at most, the next at 7.
        if (IsExtensionChar(sText[i]) && static_cast<int>(i) <= m_iLimit - iCounted - 2)
            ++iCounted;
    }
    return iCounted;
}

void CSkinEditW::RestoreAccepted()
{
    SetTextW(m_sAccepted);
    SetSel(m_iAcceptedStart, m_iAcceptedEnd);
}

void CSkinEditW::EnforceLimit()
{
    const auto uiLimit = static_cast<size_t>(std::max(m_iLimit, 0));
    if (m_sAccepted.size() > uiLimit) {
        RestoreAccepted();
        return;
    }
    const std::u16string sText = GetTextW();
    const int iExtension = CountExtensionChars(sText);
    // One character more than the record is taken as typing and undone whole; longer additions are
    // cut below.
    if (sText.size() + static_cast<size_t>(iExtension) > uiLimit && sText.size() == m_sAccepted.size() + 1) {
        RestoreAccepted();
        return;
    }
    // With a limit of 5, "ab€cdef" has one double character and keeps 4, "ab€c". The inner minimum
    // stops the unsigned subtraction from wrapping.
    size_t uiKeep = std::min(sText.size(), uiLimit - std::min(uiLimit, static_cast<size_t>(iExtension)));
    // Never half a surrogate pair.
    if (uiKeep > 0 && uiKeep < sText.size() && sText[uiKeep - 1] >= 0xD800 && sText[uiKeep - 1] <= 0xDBFF)
        --uiKeep;
    SetTextW(sText.substr(0, uiKeep));
    SetSel(m_iLimit, m_iLimit);
}

} // namespace Zeq::Ng
