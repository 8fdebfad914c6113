#pragma once
// One-shot registry functions and the application-profile values. Each call
// opens what it needs under the given root key, does one thing and closes
// everything again; nothing is kept between calls. Paths separate names with
// backslashes; the one-shot functions ignore leading backslashes.
// The application registry key is the path SOFTWARE, <company>, <product>
// under HKEY_CURRENT_USER (names from the label settings); its profile functions take a
// section (a sub-key path below it, readers pass it unchanged) and a value name.
// Any thread may call.
#include "platform/registry/RegKey.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

using Platform::Registry::CRegKey;

// Writers create every missing key of the path; true when the value was stored.
bool RegWriteInt(const CRegKey& root, const std::string& sPath, const std::string& sName, int32_t iValue);
bool RegWriteDword(const CRegKey& root, const std::string& sPath, const std::string& sName, uint32_t uiValue);
bool RegWriteQword(const CRegKey& root, const std::string& sPath, const std::string& sName, uint64_t uiValue);
// REG_SZ with its terminating zero.
bool RegWriteString(
    const CRegKey& root, const std::string& sPath, const std::string& sName, const std::string& sText);
// REG_SZ of exactly the given bytes.
bool RegWriteStringBuffer(const CRegKey& root, const std::string& sPath, const std::string& sName,
    const void* pData, uint32_t uiSize);

// Readers give the default when the key or value is missing or of another
// type: REG_DWORD for the 32-bit readers, REG_QWORD, and REG_SZ only for
// texts (read up to the first zero byte; a text that is not UTF-8 is read
// as Windows-1252).
int32_t RegReadInt(const CRegKey& root, const std::string& sPath, const std::string& sName, int32_t iDefault);
uint32_t RegReadDword(
    const CRegKey& root, const std::string& sPath, const std::string& sName, uint32_t uiDefault);
uint64_t RegReadQword(
    const CRegKey& root, const std::string& sPath, const std::string& sName, uint64_t uiDefault);
std::string RegReadString(
    const CRegKey& root, const std::string& sPath, const std::string& sName, const std::string& sDefault);
// The key's unnamed value.
std::string RegReadDefaultString(const CRegKey& root, const std::string& sPath, const std::string& sDefault);

// Queries write their out argument only when they return true.
bool RegQueryDword(
    const CRegKey& root, const std::string& sPath, const std::string& sName, uint32_t& uiValue);
bool RegQueryString(
    const CRegKey& root, const std::string& sPath, const std::string& sName, std::string& sText);
// The stored bytes of a value of any type; false when they do not fit.
bool RegQueryBinary(const CRegKey& root, const std::string& sPath, const std::string& sName, void* pBuffer,
    uint32_t uiCapacity);

// Deletes the key with everything below it; false when it cannot be opened
// or deleted.
bool RegDeleteKeyRecursive(const CRegKey& root, const std::string& sPath);
bool RegRemoveValue(const CRegKey& root, const std::string& sPath, const std::string& sName);
// Names of the direct sub-keys (values) in enumeration order; empty when the
// key cannot be opened or has none. Backslashes at both ends of the path are
// ignored.
std::vector<std::string> RegGetSubKeyNames(const CRegKey& root, const std::string& sPath);
std::vector<std::string> RegGetValueNames(const CRegKey& root, const std::string& sPath);

// The application registry key, created when missing; false when the store
// cannot give it.
bool OpenAppRegistryKey(CRegKey& key);
// The store that holds the application registry key: the user's store until
// another is set (tests); nullptr goes back to the user's store.
void SetAppRegistryStore(Platform::Registry::CRegistryStore* pStore);
// The root key of HKEY_CURRENT_USER in that store.
CRegKey GetAppCurrentUserKey();

int32_t AppRegGetInt(const std::string& sSection, const std::string& sName, int32_t iDefault);
uint32_t AppRegGetDword(const std::string& sSection, const std::string& sName, uint32_t uiDefault);
uint64_t AppRegGetQword(const std::string& sSection, const std::string& sName, uint64_t uiDefault);
std::string AppRegGetString(
    const std::string& sSection, const std::string& sName, const std::string& sDefault);
bool AppRegReadInt(const std::string& sSection, const std::string& sName, int32_t& iValue);
bool AppRegReadString(const std::string& sSection, const std::string& sName, std::string& sText);
// Writers create the section when missing.
bool AppRegWriteDword(const std::string& sSection, const std::string& sName, uint32_t uiValue);
bool AppRegWriteQword(const std::string& sSection, const std::string& sName, uint64_t uiValue);
bool AppRegWriteString(const std::string& sSection, const std::string& sName, const std::string& sText);

// A path without its leading backslashes.
std::string StripLeadingBackslashes(const std::string& sPath);

} // namespace Zeq::Ng
