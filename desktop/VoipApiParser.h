#pragma once
// The command service's parser: a command text as received (wire bytes,
// unconverted) to a command code and its arguments. Matching is by prefix and
// without regard to letter case, and a matched token also takes the one
// character after it: client programs rely on both ("CALLER 123" is CALL
// with the argument "R 123").
#include "desktop/VoipApiNames.h"

#include <string>
#include <string_view>

namespace Zeq::Ng::VoipApi {

struct ParsedCommand
{
    int nCode = 47;
    // The rest of the command, an object, a device or the key, by command.
    std::string sArg;
    int nProperty = kNoProperty;
    // The call id of SET CALL … DTMF.
    std::string sArg2;
};

// The friends cache that the contact queries own. Asked once per SEARCH
// FRIENDS variant (codes 5 to 9): true turns the command into code 10, the
// cached answer.
class IFriendsCache
{
public:
    virtual ~IFriendsCache() = default;
    virtual bool UseCachedFriends(int nKind) = 0;
};

// Fills the command and returns its code. A null cache never answers from it.
int Parse(std::string_view sText, ParsedCommand& command, IFriendsCache* pFriends);

// True when the text begins with the token, ignoring letter case; then the
// token and the one character after it leave the text.
bool MatchToken(std::string& sRest, std::string_view sToken);

// "<object> <property>": the property's code among 0 to 46, or 52 when there
// is none or the text has no blank after a first character.
int ParseObjectProperty(std::string_view sText, std::string& sObject);
// "<call id> <what>": 47 to 51, or 52 when there is none.
int ParseCallProperty(std::string_view sText, std::string& sCallId);

} // namespace Zeq::Ng::VoipApi
