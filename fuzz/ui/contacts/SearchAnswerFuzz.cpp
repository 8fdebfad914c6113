// A search answer from any bytes, as the search results take it: each
// decoded user becomes a contact and a row of texts. The row always shows
// the user name first, and the echo-test user shows nothing else.
#include <cstddef>
#include <cstdint>

#include "client/stores/Contact.h"
#include "client/stores/ContactMessage.h"
#include "fuzz/FuzzCheck.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/contacts/SearchResultsDlg.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Ng;
    CVoipSignalingMessageV2 answer;
    if (!answer.Decode(CVoipSignalingMessageV2::ptConnectionServer, pData, static_cast<uint32_t>(uiSize), true))
        return 0;
    std::vector<const CVoipSignalingMessageV2::IEUserInfoV2*> users;
    if (answer.HasUserInfoV2List) {
        for (const auto& user : answer.UserInfoV2List)
            users.push_back(&user);
    } else if (answer.HasUserInfoV2) {
        users.push_back(nullptr);
    }
    for (const CVoipSignalingMessageV2::IEUserInfoV2* pUser : users) {
        TContact contact;
        UserInfoToContact(answer, contact, pUser);
        const auto texts = CSearchResultsDlg::RowTexts(contact);
        FuzzCheck(texts[0] == contact.userName);
        if (EqualsIgnoringAsciiCase(contact.userName, GetEchoTestUserName())) {
            for (size_t i = 1; i < texts.size(); ++i)
                FuzzCheck(texts[i].empty());
        }
    }
    return 0;
}
