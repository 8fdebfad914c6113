/*
 * Keeps a list of texts, newest first, in step with numbered values in a profile section.
 * LoadHistory names the section and prefix and fills the list; additions and removals then change
 * the list and write it back whole through SaveHistory, which writes nothing while no section is
 * named. FindEntry, which ignores ASCII letter case, decides what counts as a repeat.
 */
#include "client/stores/controls/HistoryComboModel.h"
#include "util/StringHelpers.h"

#include <algorithm>
#include <cstdio>

namespace Zeq::Ng {
namespace {

// Index 7 with prefix "Name" gives "Name07"; from 100 on the number simply grows wider.
std::string EntryName(const std::string& sPrefix, int iIndex)
{
    char szIndex[16];
    std::snprintf(szIndex, sizeof szIndex, "%02d", iIndex);
    return sPrefix + szIndex;
}

} // namespace

// The profile is held by reference and must outlive the model.
CHistoryComboModel::CHistoryComboModel(IProfileStore& profile)
    : m_profile(profile)
{
}

// Loaded entries go behind those already in the list, so changing to another history needs Forget
// first.
void CHistoryComboModel::LoadHistory(const std::string& sSection, const std::string& sPrefix)
{
    m_sSection = sSection;
    m_sPrefix = sPrefix;
    // Every stored entry, also beyond ten (the next addition cuts the list);
    // the first missing one ends the history, so a "Count" far above what
    // is stored reads no further.
    const int iCount = m_profile.GetProfileInt(sSection, "Count", 0);
    for (int i = 0; i < iCount; ++i) {
        const std::string sEntry = m_profile.GetProfileString(sSection, EntryName(sPrefix, i), "");
        if (sEntry.empty())
            break;
        if (FindEntry(sEntry) == -1)
            m_items.push_back(sEntry);
    }
}

void CHistoryComboModel::Forget()
{
    m_sSection.clear();
    m_sPrefix.clear();
    m_items.clear();
    m_iSelection = -1;
}

void CHistoryComboModel::SaveHistory()
{
    if (m_sSection.empty())
        return;
    // A shorter list leaves higher numbered values in the profile; the smaller count keeps
    // LoadHistory from reading them.
    m_profile.WriteProfileInt(m_sSection, "Count", static_cast<int>(m_items.size()));
    for (size_t i = 0; i < m_items.size(); ++i)
        m_profile.WriteProfileString(m_sSection, EntryName(m_sPrefix, static_cast<int>(i)), m_items[i]);
}

void CHistoryComboModel::AddToHistory(const std::string& sText)
{
    if (sText.empty())
        return;
    // Taking out a repeat first lets the new spelling replace the old one and keeps the list free
    // of duplicates.
    RemoveFromHistory(sText);
    m_items.insert(m_items.begin(), sText);
    while (m_items.size() > static_cast<size_t>(kMaxEntries))
        m_items.erase(m_items.begin() + kMaxEntries);
    m_iSelection = 0;
    SaveHistory();
}

void CHistoryComboModel::RemoveFromHistory(const std::string& sText)
{
    const int iIndex = FindEntry(sText);
    if (iIndex != -1) {
        m_items.erase(m_items.begin() + iIndex);
        // Removing the only entry while it is selected gives 0 >= 0, so the index becomes -1.
        if (m_iSelection >= static_cast<int>(m_items.size()))
            m_iSelection = -1;
    }
    SaveHistory();
}

void CHistoryComboModel::OnDeleteKey(int iHighlighted)
{
    if (iHighlighted >= 0 && iHighlighted < static_cast<int>(m_items.size())) {
        m_items.erase(m_items.begin() + iHighlighted);
        if (m_iSelection >= static_cast<int>(m_items.size()))
            m_iSelection = -1;
    }
    SaveHistory();
}

int CHistoryComboModel::FindEntry(const std::string& sText) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (EqualsIgnoringAsciiCase(m_items[i], sText))
            return static_cast<int>(i);
    return -1;
}

std::string CHistoryComboModel::GetFirstEntry() const
{
    return m_items.empty() ? std::string() : m_items.front();
}

} // namespace Zeq::Ng
