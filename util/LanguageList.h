#pragma once
// The languages the user interface can switch to: every "*.lang" file of the
// program's folder with a valid header (at most 99, in name order), then
// optionally one custom file. Entries are addressed by position. Owned and
// used by one thread (the main window's).
#include "util/LanguageHeaderReader.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Zeq::Ng {

struct TLanguageEntry
{
    std::string sName; // the language name; "Custom language file (<name>)" for the custom file
    std::string sPath;
    int32_t iNumber = 0; // the entry's position in the list
};

class CLanguageList
{
public:
    static constexpr int kMaxFolderEntries = 99;
    static constexpr size_t kPathKeyLength = 260;

    // sFolder is searched for language files; empty means the program's
    // folder. The factory makes the header reader of each refresh.
    CLanguageList(std::string sFolder, LanguageHeaderReaderFactory makeReader);

    // Rebuilds the list; sCustomPath may be empty.
    void Refresh(const std::string& sCustomPath);
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // False, and the out text untouched, when there is no such position.
    bool GetName(int iIndex, std::string& sName) const;
    bool GetPath(int iIndex, std::string& sPath) const;
    // Whether an entry has that path; its number (position) goes to iNumber.
    // A path listed twice hands out the later (custom) entry. Paths compare
    // without regard to ASCII case, on their first kPathKeyLength bytes.
    bool FindByPath(const std::string& sPath, int& iNumber) const;

private:
    void Append(std::string sName, std::string sPath);
    static std::string PathKey(const std::string& sPath);

    std::string m_sFolder;
    LanguageHeaderReaderFactory m_makeReader;
    std::vector<TLanguageEntry> m_entries;
    std::map<std::string, TLanguageEntry> m_byPath;
};

} // namespace Zeq::Ng
