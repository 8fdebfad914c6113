#pragma once
// A field whose value is a whole message of class M: a 4-byte big-endian
// length, then M's IE records, encoded in place inside the running encode.
// The field owns its message for its whole life.
#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/CodecContext.h"
#include "framework/messaging/CodecText.h"
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/FieldIEMethods.h"
#include "framework/messaging/IEConstructionStack.h"
#include "framework/messaging/Message.h"
#include "framework/messaging/MessageBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

namespace Zeq::Ng::Messaging {

template<class M> class CMessageFieldElement : public CEncodableField
{
    static_assert(std::is_base_of_v<CMessage, M>, "a nested message derives from CMessage");

public:
    static constexpr uint32_t kMinWireSize = 4;

    CMessageFieldElement() = default;
    CMessageFieldElement(const CMessageFieldElement&) = delete;
    CMessageFieldElement& operator=(const CMessageFieldElement&) = delete;

    M& GetMessage() { return Message(); }
    const M& GetMessage() const { return Message(); }

    // Only a field compared with itself is equal.
    bool IsEqual(const CEncodableField& other) const override { return this == &other; }
    void Reset() override
    {
        if (m_pMessage) {
            m_pMessage->Clear();
        }
    }

    // Only inside a message encode: M is written straight into its buffer.
    [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override
    {
        auto& context = CCodecContext::Get();
        const CMessageBuffer* pBuffer = context.GetCurrentBuffer();
        if (uiRoom < 4 || pBuffer == nullptr) {
            return false;
        }
        const uint8_t* pStart = pBuffer->GetData();
        const uint8_t* pEnd = pStart + pBuffer->GetCapacity();
        if (std::less<>()(pOut, pStart) || std::less<>()(pEnd, pOut + 4)) {
            return false;
        }
        M& message = Message();
        message.EncodeWithOffset(static_cast<uint32_t>(pOut + 4 - pStart));
        const uint32_t length = message.GetEncodedLength();
        if (!context.GetSuccess() || length > uiRoom - 4) {
            return false;
        }
        WriteUInt32(pOut, length);
        uiWritten = length + 4;
        return true;
    }

    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override
    {
        if (uiLength < 4) {
            return false;
        }
        const uint32_t length = ReadUInt32(pData);
        if (length > uiLength - 4) {
            return false;
        }
        uiConsumed = length + 4;
        return Message().Decode(pData + 4, length);
    }

    void CopyFrom(const CEncodableField& other) override
    {
        const auto& theirs = static_cast<const CMessageFieldElement&>(other);
        if (this == &theirs) {
            return;
        }
        if (theirs.m_pMessage) {
            Message() = *theirs.m_pMessage;
        } else {
            Reset();
        }
    }

    void AppendTypeName(std::string& sText) const override { sText += "Message"; }
    void AppendValueText(int iIndent, std::string& sText) const override
    {
        sText += Message().ToString(iIndent + CCodecContext::kIndentStep);
    }

private:
    // M registers its IEs in a construction frame of its own.
    M& Message() const
    {
        if (!m_pMessage) {
            CIEConstructionStack::CScopedFrame frame;
            m_pMessage = std::make_unique<M>();
        }
        return *m_pMessage;
    }

    mutable std::unique_ptr<M> m_pMessage;
};

template<class M> class CMessageField : public TField<CMessageFieldElement<M>>
{
public:
    bool NeedsResetOnClear() const override { return true; }
    void ResetOnClear() override { this->Reset(); }
    // The label and "=", then the message one indent step in, or five bullets
    // on the same line for a secret field.
    void Print(int iIndent, std::string& sText) const override
    {
        AppendIndent(sText, iIndent);
        this->AppendLabel(sText);
        if (this->IsSecret()) {
            sText += "=\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
        } else {
            sText += "=\n";
            this->AppendValueText(iIndent, sText);
        }
        sText += '\n';
    }
};

} // namespace Zeq::Ng::Messaging
