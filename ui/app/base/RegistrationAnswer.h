#pragma once
// What the service's answer to a registration means to the log-on dialog
// and to the first-run wizard's sign-up page, free of any window, and the
// limit of accounts one run of the program registers. Texts come from the
// translated string table. Any thread may call.
#include <cstdint>
#include <string>

#include "platform/ui/UiTypes.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

// The field of the new-account page that a refusal names.
enum class ELogonField { None, UserName, Password, Email };

struct TRegistrationAnswer
{
    // The answer's code; -1 without an answer, -2 without its result.
    int iCode = 0;
    bool bSuccess = false;
    // The name is taken: offer other names, no message.
    bool bSuggestNames = false;
    // The dialog ends with Cancel, no message.
    bool bCancel = false;
    // Counts towards the refusals that end the dialog.
    bool bCounted = false;
    ELogonField eRejected = ELogonField::None;
    // Empty for none.
    std::string sMessage;
    // Empty: the product name.
    std::string sCaption;
    Platform::UINT uiType = 0;
    // Refresh the form, show the new-account page, focus the field and
    // check the refusal limit after the message.
    bool bFollowUp = false;

    bool operator==(const TRegistrationAnswer&) const = default;
};

// The answer record (null when none came) for the user name registered.
TRegistrationAnswer MakeRegistrationAnswer(
    const CVoipSignalingMessageV2* pAnswer, const std::string& sUserName, const std::string& sProductName);

// More refusals than this end the registration.
inline constexpr int kMaxRegistrationFailures = 4;

// Accounts one run of the program may register. Once reached, no window
// offers a new account until the program starts again.
inline constexpr int kMaxRegisteredAccounts = 1;
bool IsRegistrationClosed();
void CloseRegistration();
// Tests start each case with registration open.
void ReopenRegistration();

} // namespace Zeq::Ng
