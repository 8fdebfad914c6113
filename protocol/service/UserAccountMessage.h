#pragma once
// The account sub-message of the client/connection-server envelope: log-on,
// account, verification, contact-list, payment, feedback and provider
// traffic. The client only carries received ones back; on the way out and
// in, the two in-app product lists are kept in step and a successful result
// goes out without an error.
#include "protocol/service/CatalogueSchema.h"
#include "protocol/service/DulvError.h"

class CUserAccountMessage : public Zeq::Ng::Messaging::CMessage
{
public:
    CUserAccountMessage();
    CUserAccountMessage& operator=(const CUserAccountMessage& other);

    // Mirrors the in-app products into the older list, and clears a
    // successful result's error.
    void EncodeWithOffset(uint32_t uiOffset) override;
    // Mirrors the in-app products into the older list.
    void Encode() override;
    // After a decode (the field and data forwarders end here too): fills the
    // in-app product list from the older list when only that one came.
    [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength) override;

    // clang-format off
#include "protocol/service/CatalogueDeclare.h"
#include "protocol/service/UserAccountMessage.def"
#include "protocol/service/CatalogueUndef.h"
    // clang-format on

private:
    void MirrorProductsForEncoding();
    void ClearSuccessfulResultError();
    void MirrorProductsAfterDecoding();
};
