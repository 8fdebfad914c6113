#pragma once
// The one translator of the user interface: a language file's pairs of an
// English original and its translation, looked up by the original without
// regard to letter case; it rewrites the texts of a window tree or a menu in
// place and, when asked, remembers the English texts it replaced so a later
// change of language starts from them again.
//
// ".lang" files are UTF-8 text, one entry a line ("FILEVERSION=",
// "LANGUAGE=", "LANGVERSION=", "ORIGINAL=", "TRANSLATION="; prefixes in any
// letter case); a line that is no valid UTF-8 is read as Windows-1252. A
// file name without '/' is taken in the program's folder.
//
// Used on the user-interface thread only; takes no lock. Short-lived
// objects read a file without disturbing the process-wide one.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zeq::Platform {
class CMenu;
class CWnd;
} // namespace Zeq::Platform

namespace Zeq::Ng {

class CTranslator
{
public:
    // Larger language files are refused.
    static constexpr size_t kMaxFileBytes = size_t {8} << 20;

    CTranslator() = default;
    CTranslator(const CTranslator&) = delete;
    // Copies the language name, the pairs, the path and the loaded flag.
    CTranslator& operator=(const CTranslator& other);

    // Reads the file's pairs; the path is kept as given. True when the file
    // could be read, also when it held no pairs (a file without a
    // "FILEVERSION=" line of 1 or more holds none).
    bool Load(const std::string& sFileName);
    // Only the language name and the revision; true when the file holds
    // both a "LANGUAGE=" and a "LANGVERSION=" line.
    bool ReadHeader(const std::string& sFileName);
    // Empties this translator (path := sFileName, not loaded, revision 0)
    // and gives the file's revision; false when it has none.
    bool ReadLanguageVersion(const std::string& sFileName, int& iRevision);
    // Writes the file atomically, pairs in ascending order of the folded
    // originals; the path and the loaded flag stay.
    bool Save(const std::string& sFileName) const;
    // English: no path, no pairs, not loaded. Name, revision and the
    // remembered texts stay.
    void Clear();

    // The translation of a text, when one is usable: the specifier rule
    // below and a check that the translation reads the same printf
    // arguments as the original both accept it.
    bool Lookup(std::string_view sOriginal, std::string& sTranslation) const;
    bool TranslateString(std::string& sText) const;
    // Walks the '%' specifiers of both texts in step: each pair must start
    // with the same character, "%I64d" needs "%I64d", and both must run out
    // together; escaped "%%" after the last specifier count only when both
    // texts end that way.
    static bool SpecifiersMatch(std::string_view sOriginal, std::string_view sTranslation);
    // The first pair (in save order) whose translation may not stand in for
    // its original by the rules of Lookup; false when every pair may.
    bool FindUnusablePair(std::string& sOriginal) const;

    // The translation editor's table: the name, the revision and, in its
    // order, every row whose translation is not empty; the pairs held before
    // go. The path and the loaded flag stay.
    void LoadFromEditor(std::string sLanguageName, int32_t iRevision,
        const std::vector<std::pair<std::string, std::string>>& rows);

    // Adds a pair (both texts non-empty); an original already held (letter
    // case aside) keeps its row and its first spelling and takes the new
    // translation.
    void AddPair(std::string_view sOriginal, std::string_view sTranslation);
    // The pairs in save order, as (original, translation).
    template<class TVisit> void ForEachPair(TVisit visit) const
    {
        for (const auto& [sKey, row] : m_table)
            visit(row.first, row.second);
    }
    size_t GetPairCount() const { return m_table.size(); }

    // The window's children first, then the window itself, by class:
    // combo-box items (selection and item data kept), list headers,
    // status-bar parts, the text of any other window; edit boxes and graph
    // controls are left alone. With bRemember the English texts remembered
    // at the last translation are put back first and the replaced ones
    // remembered.
    void TranslateWindow(Platform::CWnd* pWindow, bool bRemember);
    // A menu and its sub-menus; pop-up items keep their sub-menus and
    // command items their ids. The owner (may be null) is redrawn once.
    void TranslateMenu(Platform::CMenu* pMenu, Platform::CWnd* pOwner, bool bRemember);

    // A window's handle with 0, or a combo-box item, header item or status-
    // bar part with its index; a menu's handle with a command id or the
    // handle of the sub-menu an item opens.
    void RememberOriginal(uint64_t uiHandle, uint64_t uiIndex, std::string sText);
    bool RestoreWindowText(Platform::CWnd* pWindow);
    bool RestoreItemText(Platform::CWnd* pWindow, uint64_t uiIndex, std::string& sText) const;
    bool RestoreMenuItem(Platform::CMenu* pMenu, uint32_t uiCommandId);
    bool RestoreSubMenuItem(Platform::CMenu* pMenu, Platform::CMenu* pSubMenu);
    // Drops what was remembered for windows and menus that are gone.
    void ForgetDestroyed();
    size_t GetRememberedCount() const { return m_remembered.size(); }

    // The two-letter code of the language the file name names
    // ("German.lang" gives "de"); "en" when it names none.
    std::string GetLanguageCode() const;
    // The code's two letters as one number: "en" gives 0x656E.
    uint32_t GetLanguageId() const;

    const std::string& GetLanguageName() const { return m_sLanguageName; }
    void SetLanguageName(std::string sName) { m_sLanguageName = std::move(sName); }
    int32_t GetRevision() const { return m_iRevision; }
    void SetRevision(int32_t iRevision) { m_iRevision = iRevision; }
    const std::string& GetFilePath() const { return m_sFilePath; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    using TRow = std::pair<std::string, std::string>;
    using TRememberKey = std::pair<uint64_t, uint64_t>;

    void TranslateWindowTree(Platform::CWnd* pWindow, bool bRemember);
    void TranslateMenuTree(Platform::CMenu* pMenu, bool bRemember);
    void TranslateComboBox(Platform::CWnd& window, bool bRemember);
    void TranslateHeader(Platform::CWnd& window, bool bRemember);
    void TranslateStatusBar(Platform::CWnd& window, bool bRemember);
    void TranslateText(Platform::CWnd& window, bool bRemember);
    // Looks the text up and, when a translation is usable, remembers the
    // text (with bRemember) and gives the translation.
    bool TranslateItem(uint64_t uiHandle, uint64_t uiIndex, const std::string& sText, bool bRemember,
        std::string& sTranslation);

    std::string m_sLanguageName;
    // By the whole original with A to Z folded to lower case.
    std::map<std::string, TRow> m_table;
    std::map<TRememberKey, std::string> m_remembered;
    std::string m_sFilePath;
    bool m_bLoaded = false;
    int32_t m_iRevision = 0;
};

// The process-wide translator, built on first use.
CTranslator& GetTranslator();

} // namespace Zeq::Ng
