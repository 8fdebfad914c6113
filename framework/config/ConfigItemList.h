#pragma once
// The list of settings of one configured class. In its constructor the class
// adds one setting per member it wants configured, bound to that member and
// usually with a default; a reader of the configuration (the tree's section
// search, the push service) then resets the list, applies the stored values
// by name and finishes it, which writes the defaults of the settings that got
// no value. Configured classes derive from it. Used under the framework lock.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng::Configuration {

// One setting: its name, the bound member (an integer or a text) and its default.
struct CConfigItem
{
    std::string sName;
    int32_t* piMember = nullptr;
    std::string* psMember = nullptr;
    uint8_t ucApplied = 1;
    uint8_t ucHasDefault = 0;
    int32_t iDefault = 0;
    std::string sDefault;

    bool operator==(const CConfigItem& other) const;
};

class CConfigItemList
{
public:
    // The members are not written here; the class initialises them itself.
    void AddInteger(int32_t* piMember, std::string sName);
    void AddInteger(int32_t* piMember, std::string sName, int32_t iDefault);
    void AddString(std::string* psMember, std::string sName);
    void AddString(std::string* psMember, std::string sName, std::string sDefault);

    // Forgets what was applied: no section, count 0, every setting missing.
    void Reset();
    // Writes a stored value into the member of the first setting of that name
    // (letter case ignored); false when there is none or its member has the
    // other type.
    bool SetInteger(const std::string& sValueName, int32_t iValue);
    bool SetString(const std::string& sValueName, const std::string& sText);
    // Writes the defaults of the settings still missing and records the
    // section; true when every setting now has a value.
    bool Finish(const std::string& sSectionKey);
    // Names of the settings still missing, each with 1 when it has a default.
    void GetMissing(std::vector<std::string>& names, std::vector<uint8_t>& hasDefault) const;

    int32_t GetCount() const { return m_iCount; }
    const std::string& GetSectionName() const { return m_sSectionName; }
    size_t GetSize() const { return m_items.size(); }

    // Same settings in the same order, with equal bound values and flags.
    bool operator==(const CConfigItemList& other) const;
    bool operator!=(const CConfigItemList& other) const { return !(*this == other); }

private:
    CConfigItem* Find(const std::string& sValueName);
    void MarkApplied(CConfigItem& item);

    int32_t m_iCount = 0;
    std::string m_sSectionName;
    std::vector<CConfigItem> m_items;
};

} // namespace Zeq::Ng::Configuration
