#pragma once
// A configuration value: empty, a 32-bit integer or a text, with a flag
// telling that the text is kept in encrypted form. The configuration tree,
// its physical stores and the push service pass it around; values are copied
// freely and used under the framework lock.
#include <cstdint>
#include <string>

namespace Zeq::Ng::Configuration {

class CConfigurationValue
{
public:
    // Also the DATATYPE numbers of the database store.
    enum EType : uint32_t { eEmpty = 0, eInteger = 1, eString = 2 };

    CConfigurationValue() = default;
    explicit CConfigurationValue(std::string sText) { SetString(std::move(sText)); }
    explicit CConfigurationValue(int32_t iValue) { SetInteger(iValue); }

    void Clear() { *this = CConfigurationValue(); }
    // Both clear the value first, so the encrypted flag is cleared too.
    void SetString(std::string sText)
    {
        Clear();
        m_eType = eString;
        m_sText = std::move(sText);
    }
    void SetInteger(int32_t iValue)
    {
        Clear();
        m_eType = eInteger;
        m_iInteger = iValue;
    }
    void SetEncrypted(uint8_t ucEncrypted) { m_ucEncrypted = ucEncrypted; }

    EType GetType() const { return m_eType; }
    const std::string& GetString() const { return m_sText; }
    int32_t GetInteger() const { return m_iInteger; }
    bool IsEncrypted() const { return m_ucEncrypted != 0; }

    // Values of different types differ; an empty value equals nothing, not
    // even itself. The encrypted flag takes part.
    bool operator==(const CConfigurationValue& other) const
    {
        if (m_eType != other.m_eType || m_ucEncrypted != other.m_ucEncrypted) {
            return false;
        }
        switch (m_eType) {
        case eInteger:
            return m_iInteger == other.m_iInteger;
        case eString:
            return m_sText == other.m_sText;
        default:
            return false;
        }
    }
    bool operator!=(const CConfigurationValue& other) const { return !(*this == other); }

private:
    EType m_eType = eEmpty;
    std::string m_sText;
    int32_t m_iInteger = 0;
    uint8_t m_ucEncrypted = 0;
};

} // namespace Zeq::Ng::Configuration
