#pragma once
// For tests: a registry store in a temporary folder that serves as the
// application's store, with the XDG folders pointed into the same folder.
#include "platform/TestFolder.h"
#include "platform/registry/RegistryStore.h"
#include "util/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Zeq::Ng {

class CTestRegistry
{
public:
    CTestRegistry()
    {
        m_folder.UseForXdgFolders();
        SetAppRegistryStore(&m_store);
    }
    ~CTestRegistry() { SetAppRegistryStore(nullptr); }

    const Platform::CTestFolder& Folder() const { return m_folder; }
    Platform::Registry::CRegistryStore& Store() { return m_store; }
    CRegKey CurrentUser() { return CRegKey::Hive(Platform::Registry::EHive::eCurrentUser, m_store); }

    // Stores a value of any type and bytes, creating the key.
    bool SetRaw(const std::string& sPath, const std::string& sName, uint32_t uiType, std::string_view data)
    {
        CRegKey key;
        return CurrentUser().Create(sPath, key) == 0 && key.SetValue(sName, uiType, data) == 0;
    }
    bool KeyExists(const std::string& sPath)
    {
        CRegKey key;
        return CurrentUser().Open(sPath, key) == 0;
    }

private:
    Platform::CTestFolder m_folder;
    Platform::Registry::CRegistryStore m_store {m_folder / "registry.db"};
};

// A test with its own registry and that registry's HKEY_CURRENT_USER.
class CRegistryFixture : public ::testing::Test
{
protected:
    CTestRegistry m_registry;
    CRegKey m_root = m_registry.CurrentUser();
};

} // namespace Zeq::Ng
