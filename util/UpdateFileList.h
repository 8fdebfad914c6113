#pragma once
// A thread-safe list of files that an update replaces. Each entry keeps the
// caller's texts, numbers and flags and the two names used beside the file:
// the new version's (".new") and the put-aside current version's (".old").
// Any thread may call any operation.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zeq::Ng {

struct TUpdateFileItem
{
    std::string sText1;
    std::string sText2;
    std::string sFilePath;
    std::string sText4;
    std::string sText5;
    int32_t iNumber1 = 0;
    bool bFlag1 = false;
    bool bFlag2 = false;
    bool bFlag3 = false;
    int32_t iNumber2 = 0;
    std::string sNewName; // folder and base name of the file + ".new"
    std::string sOldName; // folder and base name of the file + ".old"
};

class CUpdateFileList
{
public:
    // Returns the position of the new entry.
    int Add(const std::string& sText1, const std::string& sText2, const std::string& sFilePath,
        const std::string& sText4, const std::string& sText5, int32_t iNumber1, bool bFlag1, bool bFlag2,
        bool bFlag3, int32_t iNumber2);
    void RemoveAll();
    int GetCount() const;
    // False, and the entry untouched, for a position outside 0..count-1.
    bool GetItem(int iPosition, TUpdateFileItem& item) const;

    // Single fields; a position outside the list gives an empty value.
    std::string GetText1(int iPosition) const;
    std::string GetText2(int iPosition) const;
    std::string GetFilePath(int iPosition) const;
    std::string GetText4(int iPosition) const;
    std::string GetText5(int iPosition) const;
    int32_t GetNumber1(int iPosition) const;
    int32_t GetNumber2(int iPosition) const;

private:
    template<typename T> T Field(int iPosition, T TUpdateFileItem::*pField) const;

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<TUpdateFileItem>> m_items;
};

// The path without its extension: everything up to the last '.' that comes
// after the last '/'.
std::string PathWithoutExtension(const std::string& sPath);

} // namespace Zeq::Ng
