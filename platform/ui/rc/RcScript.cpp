/*
 * Turns the text of a resource script into lists of strings, dialogs, menus and file references,
 * and stops at the first error. ParseRcScript runs a CParser, which cuts the text into tokens and
 * holds one of them, m_token, as its lookahead. The grammar methods work by recursive descent:
 * each starts with m_token on the first token of its piece and, on success, leaves it on the first
 * token after that piece. A false result goes straight up through the callers, while the message
 * stays in m_sError. Names such as style flags become numbers through a fixed table.
 */
#include "platform/ui/rc/RcScript.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Zeq::Platform {
namespace {

struct TRcName
{
    const char* pszName;
    uint32_t uiValue;
};

// The names the scripts use, with the system's values.
constexpr TRcName kNames[] = {
    {"IDOK", 1},
    {"IDCANCEL", 2},
    {"IDC_STATIC", 0xFFFF},
    {"WS_OVERLAPPED", 0},
    {"WS_POPUP", 0x80000000u},
    {"WS_CHILD", 0x40000000u},
    {"WS_MINIMIZE", 0x20000000u},
    {"WS_VISIBLE", 0x10000000u},
    {"WS_DISABLED", 0x08000000u},
    {"WS_CLIPSIBLINGS", 0x04000000u},
    {"WS_CLIPCHILDREN", 0x02000000u},
    {"WS_MAXIMIZE", 0x01000000u},
    {"WS_CAPTION", 0x00C00000u},
    {"WS_BORDER", 0x00800000u},
    {"WS_DLGFRAME", 0x00400000u},
    {"WS_VSCROLL", 0x00200000u},
    {"WS_HSCROLL", 0x00100000u},
    {"WS_SYSMENU", 0x00080000u},
    {"WS_THICKFRAME", 0x00040000u},
    {"WS_GROUP", 0x00020000u},
    {"WS_TABSTOP", 0x00010000u},
    {"WS_MINIMIZEBOX", 0x00020000u},
    {"WS_MAXIMIZEBOX", 0x00010000u},
    {"WS_EX_TOPMOST", 0x00000008u},
    {"WS_EX_TRANSPARENT", 0x00000020u},
    {"WS_EX_TOOLWINDOW", 0x00000080u},
    {"WS_EX_CLIENTEDGE", 0x00000200u},
    {"WS_EX_CONTROLPARENT", 0x00010000u},
    {"WS_EX_STATICEDGE", 0x00020000u},
    {"WS_EX_APPWINDOW", 0x00040000u},
    {"WS_EX_LAYERED", 0x00080000u},
    {"WS_EX_NOACTIVATE", 0x08000000u},
    {"DS_3DLOOK", 0x0004},
    {"DS_FIXEDSYS", 0x0008},
    {"DS_SETFONT", 0x0040},
    {"DS_MODALFRAME", 0x0080},
    {"DS_CONTROL", 0x0400},
    {"DS_CENTER", 0x0800},
    {"DS_SHELLFONT", 0x0048},
    {"BS_PUSHBUTTON", 0x0000},
    {"BS_DEFPUSHBUTTON", 0x0001},
    {"BS_CHECKBOX", 0x0002},
    {"BS_AUTOCHECKBOX", 0x0003},
    {"BS_RADIOBUTTON", 0x0004},
    {"BS_3STATE", 0x0005},
    {"BS_AUTO3STATE", 0x0006},
    {"BS_GROUPBOX", 0x0007},
    {"BS_AUTORADIOBUTTON", 0x0009},
    {"BS_OWNERDRAW", 0x000B},
    {"BS_ICON", 0x0040},
    {"BS_BITMAP", 0x0080},
    {"BS_LEFT", 0x0100},
    {"BS_RIGHT", 0x0200},
    {"BS_CENTER", 0x0300},
    {"BS_MULTILINE", 0x2000},
    {"BS_NOTIFY", 0x4000},
    {"BS_FLAT", 0x8000},
    {"SS_LEFT", 0x0000},
    {"SS_CENTER", 0x0001},
    {"SS_RIGHT", 0x0002},
    {"SS_ICON", 0x0003},
    {"SS_LEFTNOWORDWRAP", 0x000C},
    {"SS_OWNERDRAW", 0x000D},
    {"SS_BITMAP", 0x000E},
    {"SS_ETCHEDHORZ", 0x0010},
    {"SS_ETCHEDVERT", 0x0011},
    {"SS_NOPREFIX", 0x0080},
    {"SS_NOTIFY", 0x0100},
    {"SS_CENTERIMAGE", 0x0200},
    {"SS_SUNKEN", 0x1000},
    {"SS_ENDELLIPSIS", 0x4000},
    {"SS_PATHELLIPSIS", 0x8000},
    {"SS_WORDELLIPSIS", 0xC000},
    {"ES_LEFT", 0x0000},
    {"ES_CENTER", 0x0001},
    {"ES_RIGHT", 0x0002},
    {"ES_MULTILINE", 0x0004},
    {"ES_UPPERCASE", 0x0008},
    {"ES_LOWERCASE", 0x0010},
    {"ES_PASSWORD", 0x0020},
    {"ES_AUTOVSCROLL", 0x0040},
    {"ES_AUTOHSCROLL", 0x0080},
    {"ES_NOHIDESEL", 0x0100},
    {"ES_READONLY", 0x0800},
    {"ES_WANTRETURN", 0x1000},
    {"ES_NUMBER", 0x2000},
    {"CBS_SIMPLE", 0x0001},
    {"CBS_DROPDOWN", 0x0002},
    {"CBS_DROPDOWNLIST", 0x0003},
    {"CBS_OWNERDRAWFIXED", 0x0010},
    {"CBS_AUTOHSCROLL", 0x0040},
    {"CBS_SORT", 0x0100},
    {"CBS_HASSTRINGS", 0x0200},
    {"CBS_NOINTEGRALHEIGHT", 0x0400},
    {"LBS_NOTIFY", 0x0001},
    {"LBS_SORT", 0x0002},
    {"LBS_MULTIPLESEL", 0x0008},
    {"LBS_OWNERDRAWFIXED", 0x0010},
    {"LBS_HASSTRINGS", 0x0040},
    {"LBS_NOINTEGRALHEIGHT", 0x0100},
    {"LBS_EXTENDEDSEL", 0x0800},
    {"LVS_REPORT", 0x0001},
    {"LVS_SINGLESEL", 0x0004},
    {"LVS_SHOWSELALWAYS", 0x0008},
    {"LVS_SORTASCENDING", 0x0010},
    {"LVS_OWNERDRAWFIXED", 0x0400},
    {"LVS_NOCOLUMNHEADER", 0x4000},
    {"LVS_NOSORTHEADER", 0x8000},
    {"TBS_HORZ", 0x0000},
    {"TBS_AUTOTICKS", 0x0001},
    {"TBS_VERT", 0x0002},
    {"TBS_BOTH", 0x0008},
    {"TBS_NOTICKS", 0x0010},
    {"PBS_SMOOTH", 0x0001},
    {"SBARS_SIZEGRIP", 0x0100},
    {"TCS_TABS", 0x0000},
};

// WS_CHILD | WS_VISIBLE, that is 0x40000000 + 0x10000000; the style a control starts from before
// its own terms are applied.
constexpr uint32_t kChildVisible = 0x50000000u;

// Resource types whose statement is just an id, the type and one quoted path. Statement handles
// them all alike, so a further type of that shape needs only an entry here.
constexpr const char* kFileTypes[] = {"ICON", "BITMAP", "PNG", "ANIMATED_GIF", "WAVE", "SKIN"};

enum class EToken { Word, Number, String, Comma, Bar, End };

// One token. The text is set for words and strings, with quotes and escapes already resolved; the
// number is set for numbers.
struct TToken
{
    EToken kind = EToken::End;
    std::string sText;
    // Signed and wider than 32 bits, so that both -1 and 0xFFFFFFFF fit; Term narrows it to 32
    // bits.
    int64_t iNumber = 0;
    // Line where the token starts, taken after spaces and comments are skipped.
    int32_t iLine = 0;
};

// Serves for one pass: the position and the sets of seen ids are not reset, so each script needs a
// new parser. Error has a message once Parse has returned false.
class CParser
{
public:
    CParser(std::string_view sText, std::string_view sFileName)
        : m_sText(sText)
        , m_sFileName(sFileName)
    {
    }

    bool Parse(TRcScript* pScript)
    {
        // Loads the first token, which the grammar methods expect to find in m_token already.
        if (!Next())
            return false;
        while (m_token.kind != EToken::End) {
            if (!Statement(*pScript))
                return false;
        }
        return true;
    }

    const std::string& Error() const { return m_sError; }

private:
    // Keeps the first message and ignores later ones. Returns false so that callers can write
    // "return Fail(...)". A line of 0 means the current token's line; callers pass a line of their
    // own when m_token has already moved past the place to report.
    bool Fail(const std::string& sWhat, int32_t iLine = 0)
    {
        if (m_sError.empty())
            m_sError = std::string(m_sFileName) + ":" + std::to_string(iLine != 0 ? iLine : m_token.iLine) + ": " + sWhat;
        return false;
    }

    // Reads the next token into m_token.
    bool Next()
    {
        SkipSpaceAndComments();
        // Clears the old token first, so at the end of the text the kind stays End, however often
        // Next is called.
        m_token = TToken();
        m_token.iLine = m_iLine;
        if (m_uiPos >= m_sText.size())
            return true;
        const char c = m_sText[m_uiPos];
        if (c == ',' || c == '|') {
            m_token.kind = c == ',' ? EToken::Comma : EToken::Bar;
            ++m_uiPos;
            return true;
        }
        if (c == '"')
            return ReadString();
        // Digits must be tested before word characters, since IsWordChar accepts them too. A word
        // therefore can't start with a digit but may contain one, as BS_3STATE does.
        if (c == '-' || (c >= '0' && c <= '9'))
            return ReadNumber();
        if (IsWordChar(c)) {
            const size_t uiStart = m_uiPos;
            while (m_uiPos < m_sText.size() && IsWordChar(m_sText[m_uiPos]))
                ++m_uiPos;
            m_token.kind = EToken::Word;
            m_token.sText = std::string(m_sText.substr(uiStart, m_uiPos - uiStart));
            return true;
        }
        return Fail(std::string("unexpected character '") + c + "'");
    }

    static bool IsWordChar(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }

    void SkipSpaceAndComments()
    {
        while (m_uiPos < m_sText.size()) {
            const char c = m_sText[m_uiPos];
            if (c == '\n') {
                ++m_iLine;
                ++m_uiPos;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++m_uiPos;
            } else if (m_sText.substr(m_uiPos, 2) == "//") {
                // Stops in front of the newline, so that the branch above counts the line.
                while (m_uiPos < m_sText.size() && m_sText[m_uiPos] != '\n')
                    ++m_uiPos;
            } else if (m_sText.substr(m_uiPos, 2) == "/*") {
                m_uiPos += 2;
                while (m_uiPos < m_sText.size() && m_sText.substr(m_uiPos, 2) != "*/") {
                    m_iLine += m_sText[m_uiPos] == '\n' ? 1 : 0;
                    ++m_uiPos;
                }
                // An unclosed comment runs to the end of the text; the limit keeps the position
                // from passing it.
                m_uiPos = std::min(m_uiPos + 2, m_sText.size());
            } else {
                return;
            }
        }
    }

    bool ReadString()
    {
        ++m_uiPos;
        std::string sValue;
        for (;;) {
            // A string has to end on its own line, so m_iLine needs no update while one is being
            // read.
            if (m_uiPos >= m_sText.size() || m_sText[m_uiPos] == '\n')
                return Fail("unterminated string");
            const char c = m_sText[m_uiPos++];
            if (c == '"') {
                // "" inside a string is one quote.
                if (m_uiPos < m_sText.size() && m_sText[m_uiPos] == '"') {
                    sValue += '"';
                    ++m_uiPos;
                    continue;
                }
                break;
            }
            if (c != '\\') {
                sValue += c;
                continue;
            }
            if (m_uiPos >= m_sText.size())
                return Fail("unterminated string");
            // A backslash must be followed by one of the escapes below. A path thus needs its
            // backslashes doubled: "res\\a.ico" yields res\a.ico, while "res\a.ico" is an error.
            const char escaped = m_sText[m_uiPos++];
            switch (escaped) {
            case 'n':
                sValue += '\n';
                break;
            case 'r':
                sValue += '\r';
                break;
            case 't':
                sValue += '\t';
                break;
            case '\\':
            case '"':
                sValue += escaped;
                break;
            default:
                return Fail(std::string("unknown escape \\") + escaped);
            }
        }
        m_token.kind = EToken::String;
        m_token.sText = std::move(sValue);
        return true;
    }

    // Reads an optional minus sign, then decimal digits or 0x and hex digits. A leading zero does
    // not mean octal: 010 is ten.
    bool ReadNumber()
    {
        const size_t uiStart = m_uiPos;
        bool bNegative = false;
        if (m_sText[m_uiPos] == '-') {
            bNegative = true;
            ++m_uiPos;
        }
        int iBase = 10;
        if (m_sText.substr(m_uiPos, 2) == "0x" || m_sText.substr(m_uiPos, 2) == "0X") {
            iBase = 16;
            m_uiPos += 2;
        }
        int64_t iValue = 0;
        size_t uiDigits = 0;
        while (m_uiPos < m_sText.size()) {
            const char c = m_sText[m_uiPos];
            int iDigit = -1;
            if (c >= '0' && c <= '9')
                iDigit = c - '0';
            else if (iBase == 16 && c >= 'a' && c <= 'f')
                iDigit = c - 'a' + 10;
            else if (iBase == 16 && c >= 'A' && c <= 'F')
                iDigit = c - 'A' + 10;
            if (iDigit < 0)
                break;
            iValue = iValue * iBase + iDigit;
            // Tested after each digit, so iValue is at most 0xFFFFFFFF before the next
            // multiplication and can't overflow 64 bits.
            if (iValue > 0xFFFFFFFFll)
                return Fail("number too large");
            ++m_uiPos;
            ++uiDigits;
        }
        // A trailing L (long) is allowed, as in the resource compiler.
        if (m_uiPos < m_sText.size() && (m_sText[m_uiPos] == 'L' || m_sText[m_uiPos] == 'l'))
            ++m_uiPos;
        // No digits catches a lone "-" or "0x"; a word character right after the number catches
        // input such as 12ab. The extra character in the message shows where reading stopped, here
        // '12a'.
        if (uiDigits == 0 || (m_uiPos < m_sText.size() && IsWordChar(m_sText[m_uiPos])))
            return Fail("malformed number '" + std::string(m_sText.substr(uiStart, m_uiPos - uiStart + 1)) + "'");
        m_token.kind = EToken::Number;
        m_token.iNumber = bNegative ? -iValue : iValue;
        return true;
    }

    // Compares the kind as well as the text, so a quoted "END" is not taken for the keyword. Case
    // matters: "end" does not match.
    bool IsWord(const char* pszWord) const { return m_token.kind == EToken::Word && m_token.sText == pszWord; }

    // Checks the current token and steps past it. Its text is lost by that, so callers that need
    // the text copy it before moving on.
    bool Expect(EToken kind, const char* pszWhat)
    {
        if (m_token.kind != kind)
            return Fail(std::string("expected ") + pszWhat);
        return Next();
    }

    bool ExpectWord(const char* pszWord)
    {
        if (!IsWord(pszWord))
            return Fail(std::string("expected ") + pszWord);
        return Next();
    }

    bool String(std::string* psValue)
    {
        if (m_token.kind != EToken::String)
            return Fail("expected a string");
        *psValue = m_token.sText;
        return Next();
    }

    // A number or a known name.
    bool Term(uint32_t* pValue)
    {
        if (m_token.kind == EToken::Number) {
            *pValue = static_cast<uint32_t>(m_token.iNumber);
            // A negative number wraps to 32 bits in the cast above: -1 becomes 0xFFFFFFFF, and
            // Coordinate turns it back into -1.
            return Next();
        }
        if (m_token.kind == EToken::Word) {
            if (!LookUpRcName(m_token.sText, pValue))
                return Fail("unknown name " + m_token.sText);
            return Next();
        }
        return Fail("expected a number or a name");
    }

    // Terms joined with "|"; "NOT name" takes the name's bits away. The
    // value starts from *pValue (the defaults of a control's style).
    bool Value(uint32_t* pValue, bool bFromDefault = false)
    {
        // Terms apply from left to right, so NOT clears only bits gathered so far. For a control,
        // "NOT WS_VISIBLE | WS_TABSTOP" goes from 0x50000000 to 0x40000000 and then to 0x40010000.
        // Without the default the start is 0, and a leading NOT has nothing to clear.
        uint32_t uiValue = bFromDefault ? *pValue : 0;
        for (bool bFirst = true;; bFirst = false) {
            // On the first round m_token is already on the term; on later rounds it is on the bar,
            // which has to be stepped over.
            if (!bFirst && !Next())
                return false;
            const bool bNot = IsWord("NOT");
            if (bNot && !Next())
                return false;
            uint32_t uiTerm = 0;
            if (!Term(&uiTerm))
                return false;
            uiValue = bNot ? uiValue & ~uiTerm : uiValue | uiTerm;
            if (m_token.kind != EToken::Bar)
                break;
        }
        *pValue = uiValue;
        return true;
    }

    // Goes through Value, so names and "|" are accepted here too. With bComma the comma after the
    // number is required and consumed.
    bool Coordinate(int32_t* pValue, bool bComma)
    {
        uint32_t uiValue = 0;
        if (!Value(&uiValue))
            return false;
        *pValue = static_cast<int32_t>(uiValue);
        return !bComma || Expect(EToken::Comma, "','");
    }

    bool Rectangle(int32_t* pX, int32_t* pY, int32_t* pCx, int32_t* pCy)
    {
        // The order of the calls is the order in the script. The last one takes no comma, which
        // leaves a following one for Dialog to recognise as the start of the extended style.
        return Coordinate(pX, true) && Coordinate(pY, true) && Coordinate(pCx, true) && Coordinate(pCy, false);
    }

    // Records the id in the given set and fails if it was there already. The caller passes the
    // line where the entry began, because m_token is past it by now.
    bool Unique(std::set<uint32_t>& ids, uint32_t uiId, const char* pszKind, int32_t iLine)
    {
        if (!ids.insert(uiId).second)
            return Fail(std::string("duplicate ") + pszKind + " id " + std::to_string(uiId), iLine);
        return true;
    }

    bool Statement(TRcScript& script)
    {
        if (IsWord("STRINGTABLE"))
            return StringTable(script);
        // Kept for error messages and the file entry, since m_token moves on while the statement
        // is read.
        const int32_t iLine = m_token.iLine;
        uint32_t uiId = 0;
        // A single number or known name; ids can't be joined with "|" here.
        if (!Term(&uiId))
            return false;
        if (m_token.kind != EToken::Word)
            return Fail("expected a resource type");
        const std::string sType = m_token.sText;
        if (!Next())
            return false;
        if (sType == "DIALOGEX")
            return Dialog(script, uiId, iLine);
        if (sType == "MENU")
            return Menu(script, uiId, iLine);
        for (const char* pszType : kFileTypes) {
            if (sType == pszType) {
                TRcFile file;
                file.uiId = uiId;
                file.sType = sType;
                file.iLine = iLine;
                if (!String(&file.sPath))
                    return false;
                // File ids are unique per type: ICON 5 and BITMAP 5 can stand together, a second
                // ICON 5 is an error.
                for (const TRcFile& other : script.files) {
                    if (other.sType == sType && other.uiId == uiId)
                        return Fail("duplicate " + sType + " id " + std::to_string(uiId), iLine);
                }
                script.files.push_back(std::move(file));
                return true;
            }
        }
        return Fail("unknown keyword " + sType, iLine);
    }

    bool StringTable(TRcScript& script)
    {
        if (!Next() || !ExpectWord("BEGIN"))
            return false;
        while (!IsWord("END")) {
            // Without this test, text that ends early would be reported by Value as a missing
            // number or name.
            if (m_token.kind == EToken::End)
                return Fail("STRINGTABLE without END");
            const int32_t iLine = m_token.iLine;
            TRcString entry;
            if (!Value(&entry.uiId))
                return false;
            // The comma between id and text is optional.
            if (m_token.kind == EToken::Comma && !Next())
                return false;
            if (!String(&entry.sText))
                return false;
            // m_strings lives as long as the parser, so an id may not come back in a later
            // STRINGTABLE either.
            if (!Unique(m_strings, entry.uiId, "string", iLine))
                return false;
            script.strings.push_back(std::move(entry));
        }
        return Next();
    }

    bool Dialog(TRcScript& script, uint32_t uiId, int32_t iLine)
    {
        if (!Unique(m_dialogs, uiId, "dialog", iLine))
            return false;
        TRcDialog dialog;
        dialog.uiId = uiId;
        if (!Rectangle(&dialog.x, &dialog.y, &dialog.cx, &dialog.cy))
            return false;
        // The header lines may come in any order. If one is repeated the later one wins, because
        // Value starts again from 0 and String overwrites.
        while (!IsWord("BEGIN")) {
            if (IsWord("STYLE")) {
                if (!Next() || !Value(&dialog.dwStyle))
                    return false;
            } else if (IsWord("EXSTYLE")) {
                if (!Next() || !Value(&dialog.dwExStyle))
                    return false;
            } else if (IsWord("CAPTION")) {
                if (!Next() || !String(&dialog.sCaption))
                    return false;
            } else if (IsWord("CLASS")) {
                if (!Next() || !String(&dialog.sClass))
                    return false;
            } else if (IsWord("MENU")) {
                if (!Next() || !Value(&dialog.uiMenu))
                    return false;
            } else if (IsWord("FONT")) {
                if (!Next() || !Coordinate(&dialog.iPointSize, true) || !String(&dialog.sFont))
                    return false;
                // Weight, italic and character set may follow; they are not used.
                while (m_token.kind == EToken::Comma) {
                    uint32_t uiIgnored = 0;
                    if (!Next() || !Value(&uiIgnored))
                        return false;
                }
            } else if (m_token.kind == EToken::Word) {
                return Fail("unknown keyword " + m_token.sText);
            } else {
                return Fail("expected BEGIN");
            }
        }
        if (!Next())
            return false;
        // Local to this dialog, so two dialogs may use the same control ids.
        std::set<uint32_t> ids;
        while (!IsWord("END")) {
            if (m_token.kind == EToken::End)
                return Fail("DIALOGEX without END");
            if (m_token.kind == EToken::Word && m_token.sText != "CONTROL")
                return Fail("unknown keyword " + m_token.sText);
            const int32_t iControlLine = m_token.iLine;
            TRcControl control;
            // Controls are visible children unless their style says NOT.
            control.dwStyle = kChildVisible;
            // The order is text, id, class, style, then x, y, width and height. The style is read
            // on top of kChildVisible, so a script adds to it or takes bits away with NOT.
            if (!ExpectWord("CONTROL") || !String(&control.sText) || !Expect(EToken::Comma, "','")
                || !Value(&control.uiId) || !Expect(EToken::Comma, "','") || !String(&control.sClass)
                || !Expect(EToken::Comma, "','") || !Value(&control.dwStyle, true)
                || !Expect(EToken::Comma, "','")
                || !Rectangle(&control.x, &control.y, &control.cx, &control.cy))
                return false;
            if (m_token.kind == EToken::Comma && (!Next() || !Value(&control.dwExStyle)))
                return false;
            // 0xFFFF is IDC_STATIC, which labels share when nobody needs to address them, so it
            // may repeat.
            if (control.uiId != 0xFFFF && !Unique(ids, control.uiId, "control", iControlLine))
                return false;
            dialog.controls.push_back(std::move(control));
        }
        script.dialogs.push_back(std::move(dialog));
        return Next();
    }

    // Stores the whole tree as one flat list in script order, each item carrying its depth. A
    // popup at level 0 is followed by its items at level 1, and the next level 0 item ends it.
    bool Menu(TRcScript& script, uint32_t uiId, int32_t iLine)
    {
        if (!Unique(m_menus, uiId, "menu", iLine))
            return false;
        TRcMenu menu;
        menu.uiId = uiId;
        if (!MenuItems(menu, 0))
            return false;
        script.menus.push_back(std::move(menu));
        return true;
    }

    // Optional flags after an item: ", GRAYED | CHECKED".
    bool MenuFlags(uint32_t* pFlags)
    {
        // Separators and flags are taken in any mix, and each round consumes one token. Any other
        // word ends the loop and is left for MenuItems, which reports it if it is not MENUITEM,
        // POPUP or END.
        while (m_token.kind == EToken::Comma || m_token.kind == EToken::Bar
            || IsWord("GRAYED") || IsWord("CHECKED")) {
            if (IsWord("GRAYED"))
                *pFlags |= kRcMenuGrayed;
            else if (IsWord("CHECKED"))
                *pFlags |= kRcMenuChecked;
            if (!Next())
                return false;
        }
        return true;
    }

    bool MenuItems(TRcMenu& menu, int32_t iLevel)
    {
        // Levels 0 to 8 are accepted. The limit also bounds the recursion, whatever the script
        // contains.
        if (iLevel > 8)
            return Fail("menus nest too deep");
        if (!ExpectWord("BEGIN"))
            return false;
        while (!IsWord("END")) {
            TRcMenuItem item;
            item.iLevel = iLevel;
            if (IsWord("MENUITEM")) {
                if (!Next())
                    return false;
                if (IsWord("SEPARATOR")) {
                    item.uiFlags = kRcMenuSeparator;
                    menu.items.push_back(std::move(item));
                    if (!Next())
                        return false;
                    continue;
                }
                if (!String(&item.sText) || !Expect(EToken::Comma, "','") || !Value(&item.uiId)
                    || !MenuFlags(&item.uiFlags))
                    return false;
                menu.items.push_back(std::move(item));
            } else if (IsWord("POPUP")) {
                // Set before MenuFlags, which only adds bits, so a popup can be grayed as well.
                item.uiFlags = kRcMenuPopup;
                if (!Next() || !String(&item.sText) || !MenuFlags(&item.uiFlags))
                    return false;
                // The popup has to be stored before its items are read, since the flat list relies
                // on a parent standing in front of its children.
                menu.items.push_back(std::move(item));
                if (!MenuItems(menu, iLevel + 1))
                    return false;
            } else if (m_token.kind == EToken::End) {
                return Fail("MENU without END");
            } else if (m_token.kind == EToken::Word) {
                return Fail("unknown keyword " + m_token.sText);
            } else {
                return Fail("expected MENUITEM, POPUP or END");
            }
        }
        // Steps past END, so a nested call hands its parent loop the token after the popup's
        // block.
        return Next();
    }

    // These two views don't own their characters; the text and the file name must outlive the
    // parser.
    std::string_view m_sText;
    std::string_view m_sFileName;
    size_t m_uiPos = 0;
    // Line at the reading position, counted from 1. It may be ahead of m_token.iLine, which error
    // messages use by default.
    int32_t m_iLine = 1;
    TToken m_token;
    std::string m_sError;
    // Ids seen so far in the whole script, one set per kind, so a string, a dialog and a menu may
    // share a number.
    std::set<uint32_t> m_strings;
    std::set<uint32_t> m_dialogs;
    std::set<uint32_t> m_menus;
};

} // namespace

// Searches the table from the start for an exact match, case included. If the name is not found,
// *pValue is left as it was.
bool LookUpRcName(std::string_view sName, uint32_t* pValue)
{
    for (const TRcName& name : kNames) {
        if (sName == name.pszName) {
            *pValue = name.uiValue;
            return true;
        }
    }
    return false;
}

// The file name is used only as a prefix in messages of the form "name:line: text". psError may be
// null, and it is written only on failure.
bool ParseRcScript(std::string_view sText, std::string_view sFileName, TRcScript* pScript, std::string* psError)
{
    // Parsed into a local script and moved out at the end, so *pScript is unchanged when parsing
    // fails halfway.
    TRcScript script;
    CParser parser(sText, sFileName);
    if (!parser.Parse(&script)) {
        if (psError != nullptr)
            *psError = parser.Error();
        return false;
    }
    *pScript = std::move(script);
    return true;
}

} // namespace Zeq::Platform
