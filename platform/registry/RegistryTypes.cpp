/*
 * Maps registry value type numbers to their names and back, and turns result codes into messages.
 * Both directions of the type mapping scan the same table, so a new row serves both at once.
 */
#include "platform/registry/RegistryTypes.h"

#include <iterator>

namespace Zeq::Platform::Registry {
namespace {

struct TTypeName
{
    uint32_t uiType;
    const char* pszName;
};

const TTypeName kTypeNames[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

struct TErrorText
{
    uint32_t uiError;
    const char* pszText;
};

// Texts for the codes RegistryTypes.h adds; a code listed here is answered before the common table
// is asked.
const TErrorText kRegistryErrorTexts[] = {
    {ERROR_BADDB, "The configuration registry database is corrupt"},
    {ERROR_REGISTRY_IO_FAILED, "An I/O operation initiated by the registry failed"},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion"},
};

} // namespace

const char* GetValueTypeName(uint32_t uiType)
{
    for (const auto& entry : kTypeNames) {
        if (entry.uiType == uiType) {
            return entry.pszName;
        }
    }
    return "REG_UNKNOWN";
}

// The match is exact, so "reg_sz" is refused, and so is "REG_UNKNOWN", which has no row. On false
// uiType keeps its old value.
bool ParseValueTypeName(const std::string& sName, uint32_t& uiType)
{
    for (const auto& entry : kTypeNames) {
        if (sName == entry.pszName) {
            uiType = entry.uiType;
            return true;
        }
    }
    return false;
}

std::string GetRegistryErrorText(uint32_t uiError)
{
    for (const auto& entry : kRegistryErrorTexts) {
        if (entry.uiError == uiError) {
            return entry.pszText;
        }
    }
    // Only a code with a known name gets its text from there; others end as their decimal number.
    if (GetWinErrorName(uiError) != nullptr) {
        return GetWinErrorText(uiError);
    }
    return std::to_string(uiError);
}

} // namespace Zeq::Platform::Registry
