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

const TErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_REGISTRY_IO_FAILED,
        "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
        "write out, or flush, one of the files that contain the system's image of the registry."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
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
    for (const auto& entry : kErrorTexts) {
        if (entry.uiError == uiError) {
            return entry.pszText;
        }
    }
    return std::to_string(uiError);
}

} // namespace Zeq::Platform::Registry
