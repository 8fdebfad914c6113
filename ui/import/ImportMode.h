#pragma once
// The import dialog's modes and timers, with the names the traces use.
#include <cstdint>
#include <string_view>

namespace Zeq::Ng {

enum class EImportContactsMode : int32_t
{
    Undefined = 0,
    ImportMsnSemiAutomatic = 1,
    ImportMsnManual = 2,
    TellAFriend = 3,
    TellAFriendHidden = 4,
    IncomingContacts = 5,
    EmailCall = 6,
    ImportSkypeTool = 8,
    ImportMsnAutomatic = 9,
    ImportOutlook = 10,
    VCardHidden = 11,
    SmsContacts = 12,
    DirectCallContacts = 13
};

// Window-timer ids of the dialog; each is a one-shot.
enum class EImportContactsTimer : uint32_t
{
    UndefinedTimer = 0,
    AddContactTimer = 1,
    MailRequestTimer = 2,
    SearchContactTimer = 3,
    SendMessagesTimer = 4
};

// "Undefined" for 7 and any value outside the table.
std::string_view GetModeName(EImportContactsMode eMode);
// "UndefinedTimer" for 0 and any other id.
std::string_view GetTimerName(uint32_t uiTimer);
// 0 for a timer this dialog never starts itself.
uint32_t GetTimerIntervalMs(EImportContactsTimer eTimer);

} // namespace Zeq::Ng
