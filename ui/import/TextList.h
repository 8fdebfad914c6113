#pragma once
// One of the import dialog's lists of texts (addresses, rows, picks): in the
// order they came, a text possibly more than once. Found and removed by text
// in constant time on average, so that a run over every row of a large
// import does not walk the list at each row: a removal leaves a gap that the
// next read in order closes, or that the removals close once they are half
// of the list. UI thread.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zeq::Ng {

class CTextList
{
public:
    using value_type = std::string;
    using const_iterator = std::vector<std::string>::const_iterator;
    using iterator = const_iterator;

    CTextList() = default;
    CTextList(std::initializer_list<std::string> texts);
    CTextList& operator=(std::initializer_list<std::string> texts);
    CTextList& operator=(const std::vector<std::string>& texts);

    void push_back(std::string sText);
    void clear();
    bool Contains(const std::string& sText) const { return m_places.contains(sText); }
    // The first equal text; false when there is none.
    bool RemoveFirst(const std::string& sText);
    size_t size() const { return m_texts.size() - m_uiGaps; }
    bool empty() const { return size() == 0; }
    // The first text; the list is not empty.
    const std::string& front() const;

    // In order, without gaps.
    const std::vector<std::string>& Texts() const;
    const std::string& operator[](size_t uiIndex) const { return Texts()[uiIndex]; }
    const_iterator begin() const { return Texts().begin(); }
    const_iterator end() const { return Texts().end(); }
    bool operator==(const std::vector<std::string>& other) const { return Texts() == other; }

private:
    void CloseGaps() const;

    // Reads close the gaps, so all is mutable.
    mutable std::vector<std::string> m_texts;
    mutable std::vector<bool> m_gap;
    mutable size_t m_uiGaps = 0;
    // No text before it is left.
    mutable size_t m_uiFront = 0;
    // Each text's places, first first; a text is seldom there twice, so
    // only the later places take a vector.
    struct TPlaces
    {
        size_t uiFirst = 0;
        std::vector<size_t> later;
    };
    mutable std::unordered_map<std::string, TPlaces> m_places;
};

} // namespace Zeq::Ng
