#pragma once
// The value part of a field: what a member list calls to compare, reset,
// encode, decode, copy and print a value.
#include <cstdint>
#include <string>

namespace Zeq::Ng::Messaging {

class CEncodableField
{
public:
    virtual ~CEncodableField() = default;

    // other is always a value part of the same class.
    virtual bool IsEqual(const CEncodableField& other) const = 0;
    // Back to the default value.
    virtual void Reset() = 0;
    // False only when uiRoom is too small.
    [[nodiscard]] virtual bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const = 0;
    // False on short or malformed input; never reads past uiLength bytes.
    [[nodiscard]] virtual bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) = 0;
    virtual void CopyFrom(const CEncodableField& other) = 0;
    virtual void AppendTypeName(std::string& sText) const = 0;
    virtual void AppendValueText(int iIndent, std::string& sText) const = 0;
};

} // namespace Zeq::Ng::Messaging
