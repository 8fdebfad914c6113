/*
 * Implements the key handle as a store pointer and a key id, and turns its operations into calls
 * on that store. A handle without a store answers ERROR_INVALID_HANDLE before anything is called.
 * Handles start at a hive's root, and opening or creating a path yields the next handle on the
 * same store. Results are collected in locals where the caller may pass null, and copied out only
 * on success.
 */
#include "platform/registry/RegKey.h"

#include <cstring>

namespace Zeq::Platform::Registry {

CRegKey CRegKey::Hive(EHive eHive)
{
    return Hive(eHive, CRegistryStore::GetUserStore());
}

// The handle keeps the address of the store, so the store must outlive the handle and every handle
// opened from it.
CRegKey CRegKey::Hive(EHive eHive, CRegistryStore& store)
{
    return CRegKey(&store, CRegistryStore::GetHiveId(eHive));
}

// The one path behind Open and Create, which differ in bCreate alone. The caller's handle is
// replaced only on success, so after a failure it still names its former key; it may also be the
// handle the call is made on.
uint32_t CRegKey::OpenOrCreate(std::string_view sPath, bool bCreate, CRegKey& key, bool* pbCreated) const
{
    if (m_pStore == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    int64_t iId = 0;
    const uint32_t uiError = m_pStore->OpenKey(m_iId, sPath, bCreate, iId, pbCreated);
    if (uiError == ERROR_SUCCESS) {
        key = CRegKey(m_pStore, iId);
    }
    return uiError;
}

uint32_t CRegKey::Open(std::string_view sPath, CRegKey& key) const
{
    return OpenOrCreate(sPath, false, key, nullptr);
}

uint32_t CRegKey::Create(std::string_view sPath, CRegKey& key, bool* pbCreated) const
{
    return OpenOrCreate(sPath, true, key, pbCreated);
}

uint32_t CRegKey::EnumKey(uint32_t uiIndex, std::string& sName) const
{
    return m_pStore == nullptr ? ERROR_INVALID_HANDLE : m_pStore->EnumKey(m_iId, uiIndex, sName);
}

// Type and data are optional for the caller but not for the store call, hence the locals. On
// failure *puiType and *psData keep what they held.
uint32_t CRegKey::EnumValue(
    uint32_t uiIndex, std::string& sName, uint32_t* puiType, std::string* psData) const
{
    if (m_pStore == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    uint32_t uiType = REG_NONE;
    std::string sData;
    const uint32_t uiError = m_pStore->EnumValue(m_iId, uiIndex, sName, uiType, sData);
    if (uiError == ERROR_SUCCESS) {
        if (puiType != nullptr) {
            *puiType = uiType;
        }
        if (psData != nullptr) {
            *psData = std::move(sData);
        }
    }
    return uiError;
}

// Either count may be null when the caller wants just the other.
uint32_t CRegKey::QueryInfo(uint32_t* puiSubKeys, uint32_t* puiValues) const
{
    if (m_pStore == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    uint32_t uiSubKeys = 0;
    uint32_t uiValues = 0;
    const uint32_t uiError = m_pStore->CountChildren(m_iId, uiSubKeys, uiValues);
    if (uiError == ERROR_SUCCESS) {
        if (puiSubKeys != nullptr) {
            *puiSubKeys = uiSubKeys;
        }
        if (puiValues != nullptr) {
            *puiValues = uiValues;
        }
    }
    return uiError;
}

uint32_t CRegKey::QueryValue(std::string_view sName, uint32_t* puiType, std::string* psData) const
{
    if (m_pStore == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    uint32_t uiType = REG_NONE;
    std::string sData;
    const uint32_t uiError = m_pStore->GetValue(m_iId, sName, uiType, sData);
    if (uiError == ERROR_SUCCESS) {
        if (puiType != nullptr) {
            *puiType = uiType;
        }
        if (psData != nullptr) {
            *psData = std::move(sData);
        }
    }
    return uiError;
}

// Reads the whole value through the string overload first, which also checks the handle, then fits
// it to the buffer. With both pData and puiSize null it merely tells whether the value exists and
// of what type. The type is reported even when the buffer turns out too small.
uint32_t CRegKey::QueryValue(std::string_view sName, uint32_t* puiType, void* pData, uint32_t* puiSize) const
{
    if (pData != nullptr && puiSize == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    uint32_t uiType = REG_NONE;
    std::string sData;
    const uint32_t uiError = QueryValue(sName, &uiType, &sData);
    if (uiError != ERROR_SUCCESS) {
        return uiError;
    }
    if (puiType != nullptr) {
        *puiType = uiType;
    }
    if (puiSize == nullptr) {
        return ERROR_SUCCESS;
    }
    // The capacity must be taken before the size overwrites it. For an 8-byte value and a capacity
    // of 4, *puiSize becomes 8 and the result is ERROR_MORE_DATA.
    const uint32_t uiCapacity = *puiSize;
    *puiSize = static_cast<uint32_t>(sData.size());
    if (pData == nullptr) {
        return ERROR_SUCCESS;
    }
    if (sData.size() > uiCapacity) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(pData, sData.data(), sData.size());
    return ERROR_SUCCESS;
}

uint32_t CRegKey::SetValue(std::string_view sName, uint32_t uiType, std::string_view sData) const
{
    return m_pStore == nullptr ? ERROR_INVALID_HANDLE : m_pStore->SetValue(m_iId, sName, uiType, sData);
}

// The added zero is part of the stored size: "Alice" takes 6 bytes.
uint32_t CRegKey::SetString(std::string_view sName, std::string_view sText) const
{
    std::string sData(sText);
    sData += '\0';
    return SetValue(sName, REG_SZ, sData);
}

// Shifting makes the bytes independent of the machine's own order: 5060 is 0x13C4 and is stored as
// C4 13 00 00.
uint32_t CRegKey::SetDword(std::string_view sName, uint32_t uiValue) const
{
    char data[4];
    for (int i = 0; i < 4; ++i) {
        data[i] = static_cast<char>((uiValue >> (8 * i)) & 0xFF);
    }
    return SetValue(sName, REG_DWORD, std::string_view(data, sizeof(data)));
}

// Works as SetDword does, over eight bytes.
uint32_t CRegKey::SetQword(std::string_view sName, uint64_t uiValue) const
{
    char data[8];
    for (int i = 0; i < 8; ++i) {
        data[i] = static_cast<char>((uiValue >> (8 * i)) & 0xFF);
    }
    return SetValue(sName, REG_QWORD, std::string_view(data, sizeof(data)));
}

uint32_t CRegKey::DeleteValue(std::string_view sName) const
{
    return m_pStore == nullptr ? ERROR_INVALID_HANDLE : m_pStore->DeleteValue(m_iId, sName);
}

uint32_t CRegKey::DeleteKey(std::string_view sPath) const
{
    // The last argument tells the store whether sub-keys may go too; with false a key that has
    // some is refused.
    return m_pStore == nullptr ? ERROR_INVALID_HANDLE : m_pStore->DeleteKey(m_iId, sPath, false);
}

uint32_t CRegKey::DeleteTree(std::string_view sPath) const
{
    return m_pStore == nullptr ? ERROR_INVALID_HANDLE : m_pStore->DeleteKey(m_iId, sPath, true);
}

} // namespace Zeq::Platform::Registry
