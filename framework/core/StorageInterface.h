#pragma once
// What every log and trace line passes through: the storage types, the
// pooled line buffers and the storage interface that routes finished lines
// to the file writer or the remote channel.
#include <cstdint>
#include <string>

namespace Zeq::Ng::Storage {

// A line buffer handed out by the storage and owned by whoever holds it until
// it is returned with IStorageInterface::ReleaseBuffer. Up to kInlineSize
// bytes live inside the object; larger sizes take a heap block of exactly the
// requested size. Resizing does not keep the content.
class TStorageBuffer
{
public:
    static constexpr uint32_t kInlineSize = 1024;

    explicit TStorageBuffer(uint32_t uiRequestedSize);
    ~TStorageBuffer();
    TStorageBuffer(const TStorageBuffer&) = delete;
    TStorageBuffer& operator=(const TStorageBuffer&) = delete;

    void Resize(uint32_t uiRequestedSize);
    char* GetData() { return bOnHeap ? pHeap : acInline; }
    const char* GetData() const { return bOnHeap ? pHeap : acInline; }
    uint32_t GetSize() const { return uiSize; }
    bool IsOnHeap() const { return bOnHeap; }

private:
    char acInline[kInlineSize];
    bool bOnHeap = false;
    char* pHeap = nullptr;
    uint32_t uiSize = 0;
};

class IStorageInterface
{
public:
    enum EStorageType : int32_t {
        eStatus = 0,
        eFunStatus = 1,
        eLog = 2,
        eTrace = 3,
    };
    static constexpr int32_t kStorageTypeCount = 4;

    // Kind of a line's data. The log and trace writers pass eText; the file
    // writer writes eData and eText lines the same way and nothing else.
    enum EStorageDataType : int32_t {
        eData = 1,
        eText = 2,
    };

    virtual TStorageBuffer* GetBuffer(uint32_t uiSize) = 0;
    virtual void ReleaseBuffer(TStorageBuffer* pBuffer) = 0;
    virtual void SetIntValue(
        EStorageType eType, const std::string& sKey, const std::string& sValueName, int32_t iValue)
        = 0;
    virtual void SetStringValue(
        EStorageType eType, const std::string& sKey, const std::string& sValueName, const std::string& sValue)
        = 0;
    // Routes one line; the buffer passes to the storage. uiLength counts the
    // text and its terminating zero.
    virtual void Write(EStorageType eType, const std::string& sFileName, EStorageDataType eDataType,
        const std::string& sStartOfLine, TStorageBuffer* pBuffer, uint32_t uiLength,
        const std::string& sEndOfLine)
        = 0;
    virtual void SetDirectory(EStorageType eType, const std::string& sDirectory) = 0;
    virtual std::string GetDirectory(EStorageType eType) = 0;
    virtual void SetEnabled(EStorageType eType, bool bEnabled) = 0;
    virtual bool IsEnabled(EStorageType eType) = 0;

protected:
    ~IStorageInterface() = default;
};

// "Status", "FunStatus", "Log", "Trace"; "Unknown" for any other value.
const char* GetStorageTypeName(int32_t eType);

// ".status", ".funstatus", ".log", ".trc"; ".unknown" for any other value.
const char* GetStorageTypeExtension(int32_t eType);

} // namespace Zeq::Ng::Storage
