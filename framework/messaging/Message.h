#pragma once
// Base of every message of the framework codec: an ordered set of information
// elements (IEs), the data members of the derived class in declaration order.
// On the wire a message is its present IEs in that order, each as an 8-byte
// identifier (the first 8 bytes of the MD5 of the IE's name), a 4-byte
// big-endian length and the content, followed by the records of IEs that a
// received message held but the definition does not know.
//
// Messages have no lock: constructing, encoding, decoding and printing one
// message must not run on two threads at once (callers hold the framework
// lock). The encode buffer belongs to the calling thread.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng::Messaging {

class CBinaryField;
class CIEMessageMethods;
class CMessageBuffer;
class CMessageHolder;

class CMessage
{
public:
    CMessage();
    virtual ~CMessage();
    CMessage(const CMessage&) = delete;
    // Replaces the kept unknown IE records by copies of other's; the derived
    // assignment copies the IEs.
    CMessage& operator=(const CMessage& other);

    // Every IE absent and cleared, unknown IE records dropped.
    virtual void Clear();
    // Encodes at uiOffset of the shared buffer, or, inside another encode (a
    // nested message), at that offset of the running encode's buffer; a nested
    // encode reports lack of room through CCodecContext::GetSuccess.
    virtual void EncodeWithOffset(uint32_t uiOffset);
    // Encodes after the header reserve; never fails.
    virtual void Encode();
    [[nodiscard]] virtual bool DecodeField(const CBinaryField& field);
    [[nodiscard]] virtual bool DecodeData(const uint8_t* pData, uint32_t uiLength);
    // Replaces the whole contents. On failure GetLastError says why, the
    // failure is reported to the status sink, and the IE that failed is cleared.
    [[nodiscard]] virtual bool Decode(const uint8_t* pData, uint32_t uiLength);

    // Builds the IE table once; also done by the first clear, encode, decode or print.
    void InitIETable() const;

    // The header reserve, then GetEncodedLength bytes of IE records; valid
    // until the calling thread's next encode.
    const uint8_t* GetEncodedData() const { return m_pEncodedData; }
    uint32_t GetEncodedLength() const { return m_uiEncodedLength; }
    void SetHeaderReserve(uint32_t uiReserve) { m_uiHeaderReserve = uiReserve; }
    uint32_t GetTotalLength() const { return m_uiHeaderReserve + m_uiEncodedLength; }

    std::string ToString(int iIndent = 0) const;
    const std::string& GetLastError() const { return m_sError; }

private:
    friend class CIEConstructionStack;
    friend class CMessageHolder;
    friend class CMessagePlan;

    struct TIEEntry
    {
        CIEMessageMethods* pIE;
        uint64_t uiId;
        // A plain IE (CIE), called without virtual calls.
        bool bPlain;
    };

    void AddIE(CIEMessageMethods* pIE);
    // Calls function with the IE's methods, of their exact class for a plain IE.
    template<class TFunction> static auto WithIE(const TIEEntry& ie, TFunction function);
    void EncodeInto(CMessageBuffer& buffer, uint32_t uiOffset);
    // One pass of the encode at pOut; false when it did not fit.
    bool EncodeRecords(uint8_t* pOut, uint32_t uiRoom);
    bool DecodeRecords(const uint8_t* pData, uint32_t uiLength, const CIEMessageMethods*& pFailedIE);
    bool DecodeRecordsInto(
        const uint8_t* pData, uint32_t uiLength, const CIEMessageMethods*& pFailedIE, size_t& uiSettled);
    static void ClearIE(const TIEEntry& ie);
    [[nodiscard]] bool DecodeFlatRun(const uint8_t* pData, uint32_t uiLength, uint32_t& uiPosition,
        size_t& uiSettled, const CIEMessageMethods*& pFailedIE);
    template<class TMethods>
    static bool EncodeIE(const TMethods& methods, uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten);
    template<class TMethods> static bool DecodeIE(TMethods& methods, const uint8_t* pData, uint32_t uiLength);
    void ReportDecodeFailure(const CIEMessageMethods* pFailedIE) const;

    mutable bool m_bTableBuilt = false;
    // Its identifiers and kinds are set once, by the first const use too.
    mutable std::vector<TIEEntry> m_ies;
    uint32_t m_uiHeaderReserve = 0;
    uint32_t m_uiSizeHint = 1000;
    CMessageHolder* m_pAttachedHolder = nullptr;
    uint32_t m_uiEncodedLength = 0;
    const uint8_t* m_pEncodedData = nullptr;
    std::vector<std::vector<uint8_t>> m_unknownIEs;
    std::string m_sError;
};

} // namespace Zeq::Ng::Messaging
