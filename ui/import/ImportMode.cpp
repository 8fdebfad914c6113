/*
 * Gives the import dialog's modes and timers their trace names, and each timer its interval. The
 * functions are plain switches without state, and a value that has no case gets the default
 * instead of an error. A new mode or timer therefore needs its case here as well, or it is traced
 * as undefined and a timer gets the interval 0.
 */
#include "ui/import/ImportMode.h"

namespace Zeq::Ng {

std::string_view GetModeName(EImportContactsMode eMode)
{
    switch (eMode) {
    case EImportContactsMode::ImportMsnSemiAutomatic: return "ImportMsnSemiAutomatic";
    case EImportContactsMode::ImportMsnManual: return "ImportMsnManual";
    case EImportContactsMode::TellAFriend: return "TellAFriend";
    case EImportContactsMode::TellAFriendHidden: return "TellAFriendHidden";
    case EImportContactsMode::IncomingContacts: return "IncomingContacts";
    case EImportContactsMode::EmailCall: return "EmailCall";
    case EImportContactsMode::ImportSkypeTool: return "ImportSkypeTool";
    case EImportContactsMode::ImportMsnAutomatic: return "ImportMsnAutomatic";
    case EImportContactsMode::ImportOutlook: return "ImportOutlook";
    case EImportContactsMode::VCardHidden: return "VCardHidden";
    case EImportContactsMode::SmsContacts: return "SmsContacts";
    case EImportContactsMode::DirectCallContacts: return "DirectCallContacts";
    default: return "Undefined";
    }
}

std::string_view GetTimerName(uint32_t uiTimer)
{
    // The id comes in as a plain number; one that matches no enumerator is still a valid value of
    // the enum and falls to the default.
    switch (EImportContactsTimer(uiTimer)) {
    case EImportContactsTimer::AddContactTimer: return "AddContactTimer";
    case EImportContactsTimer::MailRequestTimer: return "MailRequestTimer";
    case EImportContactsTimer::SearchContactTimer: return "SearchContactTimer";
    case EImportContactsTimer::SendMessagesTimer: return "SendMessagesTimer";
    default: return "UndefinedTimer";
    }
}

uint32_t GetTimerIntervalMs(EImportContactsTimer eTimer)
{
    switch (eTimer) {
    case EImportContactsTimer::AddContactTimer:
    case EImportContactsTimer::MailRequestTimer: return 5000;
    case EImportContactsTimer::SearchContactTimer: return 1000;
    // SendMessagesTimer has a name above but no interval, so it ends here too.
    default: return 0;
    }
}

} // namespace Zeq::Ng
