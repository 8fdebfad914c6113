/*
 * Turns Qt key presses into one virtual-key code plus HOTKEYF_ bits, and turns that pair back into
 * text. A press reaches CHotKeyEdit::keyPressEvent, which first deals with focus moves, clearing
 * and bare modifiers, then has HotKeyOfQtKey find the code and stores the pair through Set, which
 * also rewrites the visible line. CHotKeyCtrl keeps no state here: each call looks the edit up
 * through the window record, so the pair in the widget is what setters and getters share.
 */
#include "platform/ui/HotKeyCtrl.h"

#include <algorithm>
#include <iterator>
#include <span>

#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>

#include "platform/ui/StandardControls.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

struct TKeyName
{
    UINT uiVirtualKey;
    const char* pszName;
};

// Letters, digits, numpad digits and function keys are named by rule.
constexpr TKeyName kKeyNames[] = {
    {0x08, "Backspace"},
    {0x09, "Tab"},
    {0x0D, "Enter"},
    {0x13, "Pause"},
    {0x1B, "Esc"},
    {0x20, "Space"},
    {0x21, "Page Up"},
    {0x22, "Page Down"},
    {0x23, "End"},
    {0x24, "Home"},
    {0x25, "Left"},
    {0x26, "Up"},
    {0x27, "Right"},
    {0x28, "Down"},
    {0x2C, "Print Screen"},
    {0x2D, "Insert"},
    {0x2E, "Delete"},
    {0x6A, "Num *"},
    {0x6B, "Num +"},
    {0x6D, "Num -"},
    {0x6E, "Num ."},
    {0x6F, "Num /"},
    {0xBA, ";"},
    {0xBB, "="},
    {0xBC, ","},
    {0xBD, "-"},
    {0xBE, "."},
    {0xBF, "/"},
    {0xC0, "`"},
    {0xDB, "["},
    {0xDC, "\\"},
    {0xDD, "]"},
    {0xDE, "'"},
};

// Several Qt keys may share one code, but a Qt key must appear once per table, since FindQtKey
// takes the first match.
struct TQtKey
{
    int iKey;
    UINT uiVirtualKey;
};

// Punctuation by the key it lies on; the shifted characters as a US
// keyboard makes them, so Ctrl+Shift+1 is taken as the 1 key.
constexpr TQtKey kMainKeys[] = {
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Equal, 0xBB}, {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD}, {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF}, {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC}, {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteDbl, 0xDE}, {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'}, {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'}, {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'}, {Qt::Key_Print, 0x2C}, {Qt::Key_Pause, 0x13},
};

// Qt reports the same key value for both places, so these rows must be tried before kMainKeys:
// Key_Plus is 0x6B here but 0xBB there.
constexpr TQtKey kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B}, {Qt::Key_Minus, 0x6D}, {Qt::Key_Period, 0x6E},
    {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
};

// 0 means not found, which works because no table row holds code 0.
UINT FindQtKey(std::span<const TQtKey> keys, int iKey)
{
    const auto it = std::find_if(keys.begin(), keys.end(), [iKey](const TQtKey& key) { return key.iKey == iKey; });
    return it != keys.end() ? it->uiVirtualKey : 0;
}

// The virtual key of a pressed key that the field can name; 0 otherwise.
UINT HotKeyOfQtKey(int iKey, Qt::KeyboardModifiers modifiers)
{
    // A keypad key that matches neither step falls through to the general lookups below. Key_5
    // with the keypad flag gives 0x60 + 5 = 0x65, without it the plain digit.
    if ((modifiers & Qt::KeypadModifier) != 0) {
        if (iKey >= Qt::Key_0 && iKey <= Qt::Key_9)
            return 0x60 + static_cast<UINT>(iKey - Qt::Key_0);
        if (const UINT uiKey = FindQtKey(kKeypadKeys, iKey))
            return uiKey;
    }
    if (const UINT uiKey = FindQtKey(kMainKeys, iKey))
        return uiKey;
    const UINT uiKey = VirtualKeyOfQtKey(iKey);
    // Dropping unnamed codes here keeps a pressed key from being stored that the line could not
    // show.
    return CHotKeyCtrl::GetKeyName(uiKey).empty() ? 0 : uiKey;
}

bool IsModifierKey(int iKey)
{
    return iKey == Qt::Key_Shift || iKey == Qt::Key_Control || iKey == Qt::Key_Alt || iKey == Qt::Key_Meta
        || iKey == Qt::Key_AltGr || iKey == Qt::Key_Super_L || iKey == Qt::Key_Super_R;
}

// The order is fixed as Ctrl, Shift, Alt, whatever the bit values: 'D' with 0x03 gives "Ctrl +
// Shift + D". Other bits are ignored.
std::string HotKeyName(uint16_t uiVirtualKey, uint16_t uiModifiers)
{
    if (uiVirtualKey == 0)
        return {};
    std::string sName;
    if ((uiModifiers & HOTKEYF_CONTROL) != 0)
        sName += "Ctrl + ";
    if ((uiModifiers & HOTKEYF_SHIFT) != 0)
        sName += "Shift + ";
    if ((uiModifiers & HOTKEYF_ALT) != 0)
        sName += "Alt + ";
    return sName + CHotKeyCtrl::GetKeyName(uiVirtualKey);
}

// The field keeps the combination itself and writes its name into the
// sequence editor's line, so Qt's own (translated) key names never show.
class CHotKeyEdit : public CHost<QKeySequenceEdit>
{
public:
    explicit CHotKeyEdit(QWidget* pParent)
        : CHost<QKeySequenceEdit>(pParent)
        , m_pLine(findChild<QLineEdit*>())
    {
        Show();
    }

    void Set(uint16_t uiVirtualKey, uint16_t uiModifiers)
    {
        m_uiVirtualKey = uiVirtualKey;
        // Modifiers without a key are dropped, so a clear field reads back as 0 and 0.
        m_uiModifiers = uiVirtualKey != 0 ? uiModifiers : 0;
        Show();
    }
    uint16_t VirtualKey() const { return m_uiVirtualKey; }
    uint16_t Modifiers() const { return m_uiModifiers; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override
    {
        // The base handler is not called, so the sequence editor records nothing; accepting keeps
        // the key from going on to the parent widget.
        pEvent->accept();
        const int iKey = pEvent->key();
        const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
        const bool bCtrlOrAlt = (modifiers & (Qt::ControlModifier | Qt::AltModifier)) != 0;
        // Shift+Tab may come as Key_Backtab or as Key_Tab with Shift; both move the focus
        // backwards. With Ctrl or Alt held, Tab is treated as a candidate combination instead.
        if ((iKey == Qt::Key_Tab || iKey == Qt::Key_Backtab) && !bCtrlOrAlt) {
            focusNextPrevChild(iKey == Qt::Key_Tab && (modifiers & Qt::ShiftModifier) == 0);
            return;
        }
        // Only the bare keys clear. With Shift, Ctrl or Alt they go on to be recorded, as in "Ctrl
        // + Delete".
        if ((iKey == Qt::Key_Backspace || iKey == Qt::Key_Delete) && !bCtrlOrAlt
            && (modifiers & Qt::ShiftModifier) == 0) {
            Set(0, 0);
            return;
        }
        // A held modifier arrives as a press of its own; returning here keeps the old combination
        // until a real key follows.
        if (IsModifierKey(iKey))
            return;
        const UINT uiKey = HotKeyOfQtKey(iKey, modifiers);
        if (uiKey == 0)
            return;
        // The Meta and keypad flags have no HOTKEYF_ bit and are left out, so Meta+Ctrl+K is
        // stored as Ctrl+K.
        uint16_t uiModifiers = 0;
        if ((modifiers & Qt::ShiftModifier) != 0)
            uiModifiers |= HOTKEYF_SHIFT;
        if ((modifiers & Qt::ControlModifier) != 0)
            uiModifiers |= HOTKEYF_CONTROL;
        if ((modifiers & Qt::AltModifier) != 0)
            uiModifiers |= HOTKEYF_ALT;
        // The cast loses nothing: the highest code HotKeyOfQtKey returns is 0xDE.
        Set(static_cast<uint16_t>(uiKey), uiModifiers);
    }
    // The sequence editor would start its multi-key recording here.
    void keyReleaseEvent(QKeyEvent* pEvent) override { pEvent->accept(); }

private:
    void Show()
    {
        if (m_pLine == nullptr)
            return;
        // An emptied line makes the editor reset its own hint.
        m_pLine->setText(ToQt(HotKeyName(m_uiVirtualKey, m_uiModifiers)));
        m_pLine->setPlaceholderText(QStringLiteral("None"));
    }

    // Belongs to the base editor, so it is not deleted here; null if that editor has no line edit,
    // in which case the pair is still kept.
    QLineEdit* m_pLine;
    uint16_t m_uiVirtualKey = 0;
    uint16_t m_uiModifiers = 0;
};

// Null when the window has no record or its widget is of another kind; SetHotKey then does nothing
// and GetHotKey gives zeros.
CHotKeyEdit* HotKeyEditOf(const CWnd& wnd)
{
    CWindowRecord* pRecord = CWindowRecord::Find(wnd.m_hWnd);
    return pRecord != nullptr ? dynamic_cast<CHotKeyEdit*>(pRecord->m_pWidget) : nullptr;
}

} // namespace

QWidget* MakeHotKeyField(QWidget* pParent, CHostBase*& pHost)
{
    auto* pField = new CHotKeyEdit(pParent);
    pHost = pField;
    return pField;
}

void CHotKeyCtrl::SetHotKey(uint16_t uiVirtualKeyCode, uint16_t uiModifiers)
{
    if (CHotKeyEdit* pField = HotKeyEditOf(*this))
        pField->Set(uiVirtualKeyCode, uiModifiers);
}

void CHotKeyCtrl::GetHotKey(uint16_t& uiVirtualKeyCode, uint16_t& uiModifiers) const
{
    const CHotKeyEdit* pField = HotKeyEditOf(*this);
    uiVirtualKeyCode = pField != nullptr ? pField->VirtualKey() : 0;
    uiModifiers = pField != nullptr ? pField->Modifiers() : 0;
}

std::string CHotKeyCtrl::GetHotKeyName() const
{
    uint16_t uiVirtualKey = 0;
    uint16_t uiModifiers = 0;
    GetHotKey(uiVirtualKey, uiModifiers);
    return HotKeyName(uiVirtualKey, uiModifiers);
}

std::string CHotKeyCtrl::GetKeyName(UINT uiVirtualKey)
{
    // Letter and digit codes equal their upper-case ASCII characters. A lower-case 'a' is 0x61 and
    // would come out as "Num 1" below.
    if ((uiVirtualKey >= 'A' && uiVirtualKey <= 'Z') || (uiVirtualKey >= '0' && uiVirtualKey <= '9'))
        return std::string(1, static_cast<char>(uiVirtualKey));
    if (uiVirtualKey >= 0x60 && uiVirtualKey <= 0x69)
        return "Num " + std::to_string(uiVirtualKey - 0x60);
    // 0x70 - 0x6F = 1 gives "F1", and 0x87 gives "F24".
    if (uiVirtualKey >= 0x70 && uiVirtualKey <= 0x87)
        return "F" + std::to_string(uiVirtualKey - 0x6F);
    const auto it = std::find_if(std::begin(kKeyNames), std::end(kKeyNames),
        [uiVirtualKey](const TKeyName& key) { return key.uiVirtualKey == uiVirtualKey; });
    return it != std::end(kKeyNames) ? it->pszName : std::string();
}

} // namespace Zeq::Platform
