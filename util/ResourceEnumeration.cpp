/*
 * Serves resources from one process-wide table that SetBuiltInResources installs. A CRes must
 * first accept its module with LoadModule; then EnumResources copies the entries into its list,
 * while Find, Load and Lock lead in that order to the data of one entry. The found and loaded
 * pointers point into the table itself, so nothing is copied or freed.
 */
#include "util/ResourceEnumeration.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace Zeq::Ng {

namespace {

struct TTable
{
    const TBuiltInResource* pTable = nullptr;
    size_t uiCount = 0;
};

std::mutex g_tableMutex;
TTable g_table;

// Copies pointer and count together under the lock, so they belong to the same table; the entries
// are then read without it.
TTable GetTable()
{
    std::lock_guard lock(g_tableMutex);
    return g_table;
}

// An empty name means that the number counts, so {6, ""} does not match {6, "PNG"}; for texts the
// number is ignored.
bool SameId(const TResourceId& a, const TResourceId& b)
{
    return a.sName.empty() ? b.sName.empty() && a.uiId == b.uiId : a.sName == b.sName;
}

std::string IdText(const TResourceId& id)
{
    return id.sName.empty() ? std::to_string(id.uiId) : id.sName;
}

bool IsOwnProgram(const std::string& sPath)
{
    if (sPath.empty())
        return true;
    // realpath resolves links, so different spellings of one file compare equal; it gives null for
    // a missing file.
    std::unique_ptr<char, decltype(&free)> pOwn(realpath("/proc/self/exe", nullptr), &free);
    std::unique_ptr<char, decltype(&free)> pGiven(realpath(sPath.c_str(), nullptr), &free);
    return pOwn != nullptr && pGiven != nullptr && std::string(pOwn.get()) == pGiven.get();
}

} // namespace

void SetBuiltInResources(const TBuiltInResource* pTable, size_t uiCount)
{
    std::lock_guard lock(g_tableMutex);
    g_table = {pTable, uiCount};
}

CRes::~CRes()
{
    FreeModule();
}

bool CRes::LoadModule()
{
    FreeModule();
    m_bModule = IsOwnProgram(m_sModulePath);
    return m_bModule;
}

void CRes::FreeModule()
{
    m_bModule = false;
    m_pFound = nullptr;
    m_pLoaded = nullptr;
    m_pData = nullptr;
}

bool CRes::Find(uint16_t uiName, const TResourceId& type)
{
    if (!m_bModule)
        return false;
    m_pFound = nullptr;
    const TTable table = GetTable();
    const TResourceId name {uiName, {}};
    for (size_t i = 0; i < table.uiCount && m_pFound == nullptr; ++i) {
        if (SameId(table.pTable[i].name, name) && SameId(table.pTable[i].type, type))
            m_pFound = &table.pTable[i];
    }
    return m_pFound != nullptr;
}

// A failed Load leaves an earlier loaded resource in place.
bool CRes::Load()
{
    if (m_bModule && m_pFound == nullptr)
        return false;
    if (m_pFound != nullptr)
        m_pLoaded = m_pFound;
    return m_pLoaded != nullptr;
}

// The pointer carries no length; that is in the data of GetLoadedHandle.
const void* CRes::Lock()
{
    m_pData = m_pLoaded != nullptr ? m_pLoaded->data.data() : nullptr;
    return m_pData;
}

bool CRes::EnumResources()
{
    if (!m_bModule)
        return false;
    const TTable table = GetTable();
    for (size_t i = 0; i < table.uiCount; ++i) {
        const TBuiltInResource& resource = table.pTable[i];
        TResInfo info;
        info.sName = IdText(resource.name);
        info.sType = IdText(resource.type);
        info.iTypeIsName = resource.type.sName.empty() ? 0 : 1;
        m_resources.push_back(std::move(info));
    }
    return true;
}

} // namespace Zeq::Ng
