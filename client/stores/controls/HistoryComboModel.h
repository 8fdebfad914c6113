#pragma once
// The behaviour of a combo box that keeps a most-recent-first history of at
// most ten texts in the application profile (a section per history, "Count"
// and one value per entry named prefix + "%02d"), free of any window
// toolkit. The combo widget shows the items and forwards the Delete key.
// User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

// The application profile: per-user sections of named values.
class IProfileStore
{
public:
    virtual ~IProfileStore() = default;
    virtual int GetProfileInt(const std::string& sSection, const std::string& sName, int iDefault) = 0;
    virtual std::string GetProfileString(
        const std::string& sSection, const std::string& sName, const std::string& sDefault) = 0;
    virtual bool WriteProfileInt(const std::string& sSection, const std::string& sName, int iValue) = 0;
    virtual bool WriteProfileString(const std::string& sSection, const std::string& sName, const std::string& sText) = 0;
    // Reads that tell a stored value from a missing one, or one of another
    // type (false, the out value left alone).
    virtual bool ReadProfileInt(const std::string& sSection, const std::string& sName, int& iValue) = 0;
    virtual bool ReadProfileString(const std::string& sSection, const std::string& sName, std::string& sText) = 0;
    // Whether a value of any type is stored under the name.
    virtual bool HasProfileValue(const std::string& sSection, const std::string& sName) = 0;
    virtual bool DeleteProfileValue(const std::string& sSection, const std::string& sName) = 0;
};

class CHistoryComboModel
{
public:
    static constexpr int kMaxEntries = 10;

    explicit CHistoryComboModel(IProfileStore& profile);

    // Reads at most ten entries, skipping repeats (letter case aside).
    void LoadHistory(const std::string& sSection, const std::string& sPrefix);
    // Nothing before LoadHistory named the section.
    void SaveHistory();
    // Empties the list and forgets its section: nothing is saved until the
    // next LoadHistory (another user's history may come next).
    void Forget();
    // The text goes to the top (a repeat moves there), the list keeps ten,
    // the text is selected; saved.
    void AddToHistory(const std::string& sText);
    void RemoveFromHistory(const std::string& sText);
    // The Delete key while the drop-down list is open, on its highlighted
    // item (-1: none); saved either way.
    void OnDeleteKey(int iHighlighted);
    // The first entry equal to the text, letter case aside; -1 when none.
    int FindEntry(const std::string& sText) const;
    std::string GetFirstEntry() const;

    const std::vector<std::string>& GetItems() const { return m_items; }
    int GetSelection() const { return m_iSelection; }

private:
    IProfileStore& m_profile;
    std::string m_sSection;
    std::string m_sPrefix;
    std::vector<std::string> m_items;
    int m_iSelection = -1;
};

} // namespace Zeq::Ng
