/*
 * Defines CUserAccountMessage and adjusts its data around the base class's encoding and decoding.
 * Both encoders first copy the in-app products into the older list, and only EncodeWithOffset also
 * clears a successful result's error. Decode does the reverse copy once the base class has
 * accepted the data. These steps change the message itself, so the caller sees their effect
 * afterwards.
 */
#include "protocol/service/UserAccountMessage.h"

#include <cstdio>
#include <utility>

namespace {

// Codes without a name read "Unknown error <code>"; the text serves one dump line.
const char* ResultErrorName(CUserAccountMessage::CResult::EError eError)
{
    if (const char* pszName = CUserAccountMessage::CResult::GetValueName(eError)) {
        return pszName;
    }
    // The next unnamed code on the same thread overwrites this text. 32 bytes are enough: 14
    // characters, at most 10 digits for a 32-bit number and the closing zero.
    thread_local char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "Unknown error %u", static_cast<unsigned>(eError));
    return buffer;
}

} // namespace

#define ZD_MESSAGE_CLASS CUserAccountMessage
#define ZD_SCHEMA_FILE "protocol/service/UserAccountMessage.def"
#include "protocol/service/CatalogueDefine.h"

void CUserAccountMessage::EncodeWithOffset(uint32_t uiOffset)
{
    MirrorProductsForEncoding();
    ClearSuccessfulResultError();
    CMessage::EncodeWithOffset(uiOffset);
}

void CUserAccountMessage::Encode()
{
    MirrorProductsForEncoding();
    CMessage::Encode();
}

bool CUserAccountMessage::Decode(const uint8_t* pData, uint32_t uiLength)
{
    // A failed decode returns before the mirroring, so no products are made from data that was
    // refused.
    if (!CMessage::Decode(pData, uiLength)) {
        return false;
    }
    MirrorProductsAfterDecoding();
    return true;
}

void CUserAccountMessage::MirrorProductsForEncoding()
{
    // A filled older list is left alone; without this check a second encode would add every
    // product again.
    if (m_aInAppPurchaseProduct.GetCount() == 0 || m_aIPhoneInAppPurchaseProduct.GetCount() != 0) {
        return;
    }
    CIPhoneInAppPurchaseProduct product;
    for (uint32_t i = 0; i < m_aInAppPurchaseProduct.GetCount(); ++i) {
        product.sProductName.Set(std::as_const(m_aInAppPurchaseProduct).GetElement(i).sProductName.Get());
        m_aIPhoneInAppPurchaseProduct.Add(product);
    }
}

void CUserAccountMessage::ClearSuccessfulResultError()
{
    // Success is read only when the result is present; a failed result keeps its code and text.
    if (m_cResult.IsPresent() && m_cResult.Success.Get()) {
        m_cResult.ErrorCode.Set(CResult::EError::Unspecified);
        m_cResult.ErrorString.Set("");
    }
}

// Copies only if the older list arrived alone, so received in-app products are not mixed with
// mirrored ones.
void CUserAccountMessage::MirrorProductsAfterDecoding()
{
    if (m_aInAppPurchaseProduct.GetCount() != 0 || m_aIPhoneInAppPurchaseProduct.GetCount() == 0) {
        return;
    }
    CInAppPurchaseProduct product;
    for (uint32_t i = 0; i < m_aIPhoneInAppPurchaseProduct.GetCount(); ++i) {
        product.sProductName.Set(
            std::as_const(m_aIPhoneInAppPurchaseProduct).GetElement(i).sProductName.Get());
        // The older product has only its name copied, so the credit is set to 0.
        product.uiCreditCents.Set(0);
        m_aInAppPurchaseProduct.Add(product);
    }
}
