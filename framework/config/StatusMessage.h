#pragma once
// A framework status report: status type, signed code and typed fields kept
// in ascending field-code order, some marked as key fields that tell one
// occurrence of a code from another. The sender files it, the status data
// packets carry it in the compact big-endian form of Encode, and the log gets
// it as text (ToText, ToNumberedText).
//
// No lock: a record belongs to one thread at a time.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

// The name of a status number (codes, field codes, enumeration values and
// process numbers): "Unknown (%d)" for every number, as no names are kept.
std::string StatusNumberName(int32_t iNumber);

class CStatusMessage
{
public:
    enum EStatusType : int32_t {
        eOk = 1,
        eError = 2,
        eUnattended = 3,
        eInfo = 4,
        eWatchDog = 5,
        eClearAll = 6,
        eMaintenance = 7,
    };

    enum EStatusFieldType : int32_t {
        eByte = 0,
        eUShort = 2,
        eInt = 3,
        eUInt = 4,
        eString = 5,
        eBinary = 6,
        eEnum = 7,
    };

    // Longest text of a string field, without its terminating NUL.
    static constexpr size_t kMaxStringCharacters = 1749;

    struct TFieldTypeStructV1
    {
        int32_t FieldType = 0;
        int32_t FieldCode = 0;
        // Host order for the numeric types, otherwise the bytes given.
        std::vector<uint8_t> Value;
        uint8_t IsKey = 0;

        uint32_t GetLength() const { return static_cast<uint32_t>(Value.size()); }
        // The numeric value as its type reads it (0 when the field is not numeric).
        uint32_t GetNumber() const;
    };

    // Empty; Clear resets the code to -1 and the type to Ok.
    CStatusMessage();
    // Empty with this code and type, which Clear keeps.
    CStatusMessage(int32_t iCode, int32_t iStatusType);
    CStatusMessage(const CStatusMessage& other) { CopyFrom(other); }
    CStatusMessage& operator=(const CStatusMessage& other)
    {
        CopyFrom(other);
        return *this;
    }

    void Clear();

    // Copies the value (numeric types: their own width, at most uiLength
    // bytes) and inserts the field; a field of the same code stays as it was.
    // True in both cases.
    bool AddField(int32_t iFieldType, int32_t iFieldCode, const void* pValue, uint32_t uiLength, bool bKey);
    bool AddString(int32_t iFieldCode, const std::string& sText);
    bool AddStringFormat(int32_t iFieldCode, const char* pszFormat, ...)
        __attribute__((format(printf, 3, 4)));
    bool AddKeyString(int32_t iFieldCode, const std::string& sText);
    bool AddKeyStringFormat(int32_t iFieldCode, const char* pszFormat, ...)
        __attribute__((format(printf, 3, 4)));
    bool AddKeyUShort(int32_t iFieldCode, uint16_t usValue);
    bool AddKeyUInt(int32_t iFieldCode, uint32_t uiValue);
    bool AddKeyEnum(int32_t iFieldCode, uint32_t uiValue);

    // Iterates the fields in code order; uiPosition starts at 0.
    bool GetFirstField(size_t& uiPosition, const TFieldTypeStructV1*& pField) const;
    bool GetNextField(size_t& uiPosition, const TFieldTypeStructV1*& pField) const;
    const std::vector<TFieldTypeStructV1>& GetFields() const { return m_fields; }
    const TFieldTypeStructV1* FindField(int32_t iFieldCode) const;

    // Code, type and deep copies of the fields; the concerning members are not copied.
    void CopyFrom(const CStatusMessage& other);
    bool IsEqual(const CStatusMessage& other) const;
    // Same code and the same key fields; type and other fields are ignored.
    bool KeyFieldsMatch(const CStatusMessage& other) const;
    // The key values in code order, each followed by "-".
    std::string GetKeyText() const;

    bool Encode(uint8_t* pBuffer, uint32_t uiCapacity, uint32_t& uiLength);
    // Replaces the whole content; on failure the record is empty and
    // ErrorText says why.
    bool Decode(const uint8_t* pData, uint32_t uiLength);

    static const char* GetStatusTypeName(int32_t iStatusType);
    // Multi-line with frame lines when the separator holds "\n".
    std::string ToText(const std::string& sSeparator, bool bShowTypes) const;
    std::string ToNumberedText(const std::string& sSeparator, bool bShowTypes) const;

    int32_t StatusType = eOk;
    std::string ConcerningComputerName;
    int32_t ConcerningInstance = -1;
    int32_t ConcerningProcess = 0;
    int32_t Code = -1;
    bool ResetOnClear = true;
    std::string ErrorText;

private:
    bool InsertField(TFieldTypeStructV1&& field);
    bool AddText(int32_t iFieldCode, const char* pszFormat, va_list args, bool bKey)
        __attribute__((format(printf, 3, 0)));
    bool AddTextField(int32_t iFieldCode, std::string sText, bool bKey);
    bool DecodeField(const uint8_t* pData, uint64_t uiPosition, uint64_t uiElementEnd, uint64_t uiLength);

    std::vector<TFieldTypeStructV1> m_fields;
};

} // namespace Zeq::Ng
