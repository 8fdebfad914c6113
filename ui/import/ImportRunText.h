#pragma once
// Small text steps that the import run's files share.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/import/TextList.h"

namespace Zeq::Ng::ImportText {

// The text between the first "<" and the first ">" after it; empty when none.
inline std::string BracketedValue(const std::string& sText)
{
    const size_t uiOpen = sText.find('<');
    if (uiOpen == std::string::npos)
        return {};
    const size_t uiClose = sText.find('>', uiOpen + 1);
    return uiClose == std::string::npos ? std::string() : sText.substr(uiOpen + 1, uiClose - uiOpen - 1);
}

inline bool Contains(const std::vector<std::string>& list, const std::string& sText)
{
    return std::find(list.begin(), list.end(), sText) != list.end();
}

// The first equal element; false when there is none.
inline bool RemoveFirst(std::vector<std::string>& list, const std::string& sText)
{
    if (auto it = std::find(list.begin(), list.end(), sText); it != list.end()) {
        list.erase(it);
        return true;
    }
    return false;
}

inline bool Contains(const CTextList& list, const std::string& sText)
{
    return list.Contains(sText);
}

inline bool RemoveFirst(CTextList& list, const std::string& sText)
{
    return list.RemoveFirst(sText);
}

inline void ReplaceAll(std::string& sText, const std::string& sFrom, const std::string& sTo)
{
    for (size_t uiAt = sText.find(sFrom); uiAt != std::string::npos; uiAt = sText.find(sFrom, uiAt + sTo.size()))
        sText.replace(uiAt, sFrom.size(), sTo);
}

} // namespace Zeq::Ng::ImportText
