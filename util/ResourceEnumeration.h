#pragma once
// Access to the program's own built-in resources: listing them by type and
// name, and finding one by its number and type. The program carries its
// resources in a table that the user-interface layer hands over at start-up
// (SetBuiltInResources); without one there is nothing to list. Not for
// concurrent use: one thread owns an object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

// A resource type or name: a number, or a text when sName is not empty.
struct TResourceId
{
    uint16_t uiId = 0;
    std::string sName;
};

struct TBuiltInResource
{
    TResourceId type;
    TResourceId name;
    std::string_view data;
};

// The program's resource table; it must live until the program ends.
void SetBuiltInResources(const TBuiltInResource* pTable, size_t uiCount);

// One listed resource: its name and type as texts (numbers in decimal), and
// whether the type is a text.
struct TResInfo
{
    int32_t iTypeIsName = 0;
    std::string sName;
    std::string sType;
    std::string sSpare;
};

class CRes
{
public:
    CRes() = default;
    virtual ~CRes();
    CRes(const CRes&) = delete;
    CRes& operator=(const CRes&) = delete;

    // The module whose resources are used: empty or the running program's
    // own file, the only module that carries resources here.
    void SetModulePath(const std::string& sPath) { m_sModulePath = sPath; }
    bool LoadModule();
    // Also forgets the found, loaded and locked resource.
    void FreeModule();
    bool Find(uint16_t uiName, const TResourceId& type);
    bool Load();
    // The data of the loaded resource; null when none is loaded.
    const void* Lock();
    const TBuiltInResource* GetLoadedHandle() const { return m_pLoaded; }
    // Appends every resource of the module to the list (a second call
    // appends them again).
    bool EnumResources();
    const std::vector<TResInfo>& GetResources() const { return m_resources; }

private:
    std::string m_sModulePath;
    std::vector<TResInfo> m_resources;
    const TBuiltInResource* m_pLoaded = nullptr;
    bool m_bModule = false;
    const TBuiltInResource* m_pFound = nullptr;
    const void* m_pData = nullptr;
};

} // namespace Zeq::Ng
