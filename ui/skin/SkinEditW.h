#pragma once
// The text box of an SMS: a multi-line field on its own window whose texts
// are UTF-16, with a length limit in UTF-16 units in which the characters
// that take two positions in an SMS ("^{}\[~]|" and the euro sign) count
// twice. The SMS pane calls EnforceLimit after a change that went over the
// limit, then SaveState. GUI thread.
#include <string>

#include "ui/skin/SkinEdit.h"

namespace Zeq::Ng {

class CSkinEditW : public TSkinEditable<Platform::CEdit>
{
public:
    // Makes the window as a child of the dialog (at 100, 50, 250 x 80 until
    // the dialog places it) with the dialog's font.
    explicit CSkinEditW(Platform::CWnd* pDialog);
    // The window stays with its parent.
    ~CSkinEditW() override;

    std::u16string GetTextW() const;
    void SetTextW(const std::u16string& sText);
    int GetTextLength() const { return static_cast<int>(GetTextW().size()); }
    bool IsEmpty() const { return GetTextLength() < 1; }
    void SetLimitText(int iLimit) { m_iLimit = iLimit; }
    int GetLimitText() const { return m_iLimit; }

    // The text differs from the last accepted one.
    bool HasChanged() const { return GetTextW() != m_sAccepted; }
    // The text and the selection become the last accepted state.
    void SaveState();
    // The extension characters of the text whose both positions fall
    // inside the limit.
    int CountExtensionChars(const std::u16string& sText) const;
    // Back to the last accepted state, or the text cut to what fits.
    void EnforceLimit();

    static bool IsExtensionChar(char16_t c);

private:
    void RestoreAccepted();

    int m_iLimit = 30000;
    std::u16string m_sAccepted;
    int m_iAcceptedStart = 0;
    int m_iAcceptedEnd = 0;
};

} // namespace Zeq::Ng
