/*
 * Keeps the texts in order beside an index from each text to its places, so finding and removing
 * one needs no walk. A removal blanks its place and marks it as a gap, which leaves the indexed
 * places of the other texts valid. CloseGaps later moves the texts together and rewrites those
 * places in step.
 */
#include "ui/import/TextList.h"

namespace Zeq::Ng {

namespace {

// Removals close their gaps themselves from this many on.
constexpr size_t kFewGaps = 32;

} // namespace

CTextList::CTextList(std::initializer_list<std::string> texts)
{
    *this = texts;
}

CTextList& CTextList::operator=(std::initializer_list<std::string> texts)
{
    clear();
    for (const std::string& sText : texts)
        push_back(sText);
    return *this;
}

CTextList& CTextList::operator=(const std::vector<std::string>& texts)
{
    clear();
    for (const std::string& sText : texts)
        push_back(sText);
    return *this;
}

void CTextList::push_back(std::string sText)
{
    // The place is the list's size before the append, gaps counted; the index takes its copy
    // before sText is moved away below.
    if (const auto it = m_places.find(sText); it != m_places.end())
        it->second.later.push_back(m_texts.size());
    else
        m_places.emplace(sText, TPlaces {m_texts.size(), {}});
    m_texts.push_back(std::move(sText));
    m_gap.push_back(false);
}

void CTextList::clear()
{
    m_texts.clear();
    m_gap.clear();
    m_uiGaps = 0;
    m_uiFront = 0;
    m_places.clear();
}

bool CTextList::RemoveFirst(const std::string& sText)
{
    const auto it = m_places.find(sText);
    if (it == m_places.end())
        return false;
    TPlaces& places = it->second;
    const size_t uiAt = places.uiFirst;
    if (places.later.empty()) {
        m_places.erase(it);
    } else {
        // Later places stand in rising order, so the front one is the next first.
        places.uiFirst = places.later.front();
        places.later.erase(places.later.begin());
    }
    m_gap[uiAt] = true;
    m_texts[uiAt] = std::string();
    ++m_uiGaps;
    // With 100 texts the 51st removal closes the gaps (102 > 100), with 40 the 32nd.
    if (m_uiGaps >= kFewGaps && m_uiGaps * 2 > m_texts.size())
        CloseGaps();
    return true;
}

const std::string& CTextList::front() const
{
    // Stops only at a text, hence the need for a list that is not empty.
    while (m_gap[m_uiFront])
        ++m_uiFront;
    return m_texts[m_uiFront];
}

const std::vector<std::string>& CTextList::Texts() const
{
    if (m_uiGaps != 0)
        CloseGaps();
    return m_texts;
}

void CTextList::CloseGaps() const
{
    // Old place → new place, to move the places without hashing a text.
    std::vector<size_t> moved(m_texts.size());
    size_t uiTo = 0;
    for (size_t uiFrom = 0; uiFrom < m_texts.size(); ++uiFrom) {
        if (m_gap[uiFrom])
            continue;
        moved[uiFrom] = uiTo;
        if (uiTo != uiFrom)
            m_texts[uiTo] = std::move(m_texts[uiFrom]);
        ++uiTo;
    }
    m_texts.resize(uiTo);
    m_gap.assign(uiTo, false);
    m_uiGaps = 0;
    m_uiFront = 0;
    for (auto& [sText, places] : m_places) {
        // An indexed place is never a gap, so it has an entry in moved: with one gap at 1, place 2
        // becomes 1.
        places.uiFirst = moved[places.uiFirst];
        for (size_t& uiAt : places.later)
            uiAt = moved[uiAt];
    }
}

} // namespace Zeq::Ng
