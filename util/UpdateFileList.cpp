#include "util/UpdateFileList.h"

namespace Zeq::Ng {

std::string PathWithoutExtension(const std::string& sPath)
{
    size_t uiSlash = sPath.rfind('/');
    size_t uiNameStart = uiSlash == std::string::npos ? 0 : uiSlash + 1;
    size_t uiDot = sPath.rfind('.');
    if (uiDot == std::string::npos || uiDot < uiNameStart)
        return sPath;
    return sPath.substr(0, uiDot);
}

int CUpdateFileList::Add(const std::string& sText1, const std::string& sText2, const std::string& sFilePath,
    const std::string& sText4, const std::string& sText5, int32_t iNumber1, bool bFlag1, bool bFlag2,
    bool bFlag3, int32_t iNumber2)
{
    auto pItem = std::make_unique<TUpdateFileItem>(TUpdateFileItem {
        sText1, sText2, sFilePath, sText4, sText5, iNumber1, bFlag1, bFlag2, bFlag3, iNumber2, {}, {}});
    std::string sBase = PathWithoutExtension(sFilePath);
    pItem->sNewName = sBase + ".new";
    pItem->sOldName = sBase + ".old";
    std::lock_guard lock(m_lock);
    m_items.push_back(std::move(pItem));
    return static_cast<int>(m_items.size()) - 1;
}

void CUpdateFileList::RemoveAll()
{
    std::lock_guard lock(m_lock);
    m_items.clear();
}

int CUpdateFileList::GetCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_items.size());
}

bool CUpdateFileList::GetItem(int iPosition, TUpdateFileItem& item) const
{
    std::lock_guard lock(m_lock);
    if (iPosition < 0 || iPosition >= static_cast<int>(m_items.size()))
        return false;
    item = *m_items[static_cast<size_t>(iPosition)];
    return true;
}

template<typename T> T CUpdateFileList::Field(int iPosition, T TUpdateFileItem::*pField) const
{
    std::lock_guard lock(m_lock);
    if (iPosition < 0 || iPosition >= static_cast<int>(m_items.size()))
        return T {};
    return (*m_items[static_cast<size_t>(iPosition)]).*pField;
}

std::string CUpdateFileList::GetText1(int iPosition) const
{
    return Field(iPosition, &TUpdateFileItem::sText1);
}
std::string CUpdateFileList::GetText2(int iPosition) const
{
    return Field(iPosition, &TUpdateFileItem::sText2);
}
std::string CUpdateFileList::GetFilePath(int iPosition) const
{
    return Field(iPosition, &TUpdateFileItem::sFilePath);
}
std::string CUpdateFileList::GetText4(int iPosition) const
{
    return Field(iPosition, &TUpdateFileItem::sText4);
}
std::string CUpdateFileList::GetText5(int iPosition) const
{
    return Field(iPosition, &TUpdateFileItem::sText5);
}
int32_t CUpdateFileList::GetNumber1(int iPosition) const
{
    return Field(iPosition, &TUpdateFileItem::iNumber1);
}
int32_t CUpdateFileList::GetNumber2(int iPosition) const
{
    return Field(iPosition, &TUpdateFileItem::iNumber2);
}

} // namespace Zeq::Ng
