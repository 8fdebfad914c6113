#pragma once
// The per-IE operations that a message and an enclosing member list call;
// one instance sits inside every IE and every IE array.
#include "framework/messaging/UserIE.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::Messaging {

class CIEMessageMethods
{
public:
    virtual ~CIEMessageMethods() = default;
    CIEMessageMethods(const CIEMessageMethods&) = delete;
    CIEMessageMethods& operator=(const CIEMessageMethods&) = delete;

    // other is always the method table of an IE of the same class.
    virtual bool IsEqual(const CIEMessageMethods& other) const = 0;
    virtual bool IsPresent() const = 0;
    virtual void Clear() = 0;
    // The content of the IE's record; false only when uiRoom is too small.
    [[nodiscard]] virtual bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const = 0;
    [[nodiscard]] virtual bool Decode(const uint8_t* pData, uint32_t uiLength) = 0;
    virtual void CopyFrom(const CIEMessageMethods& other) = 0;
    virtual void Print(int iIndent, std::string& sText) const = 0;
    // A one-line description of the definition, not of the values.
    virtual std::string ToRecordString() const = 0;

    void SetOwner(IUserIE* pOwner) { m_pOwner = pOwner; }
    const char* GetName() const { return m_pOwner->GetName(); }
    const IUserIE* GetOwner() const { return m_pOwner; }
    uint64_t GetId() const { return m_ui64Id; }
    void SetId(uint64_t ui64Id) { m_ui64Id = ui64Id; }

protected:
    // Registers the IE with the element or message under construction.
    CIEMessageMethods();

private:
    IUserIE* m_pOwner = nullptr;
    uint64_t m_ui64Id = 0;
};

} // namespace Zeq::Ng::Messaging
