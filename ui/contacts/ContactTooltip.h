#pragma once
// The contacts pane's tooltip text for the row under the pointer: an action
// over a mark or number, a hint over a group header, else a summary of the
// contact (name, status, address). Any thread.
#include <cstdint>
#include <string>

#include "client/stores/Contact.h"

namespace Zeq::Ng {

struct TTooltipRow
{
    // The list's row kinds: 0 contact, 1 group, 2 most-used entry, 3 most-used header.
    int32_t iKind = 0;
    std::string sUserName;
    std::string sDestination;
    bool bPresenceShown = false;
    bool bOverSmsMark = false;
    bool bOverChatMark = false;
    bool bOverNumber = false;
    bool bOverGlobe = false;
};

// pContact: the contact behind the row, nullptr when there is none. The
// charge text, when not empty, follows the number actions on a line of its
// own. Empty when the row shows no tooltip.
std::string BuildContactTooltip(const TTooltipRow& row, const TContact* pContact, const std::string& sCharge,
    const std::string& sEchoUser);

} // namespace Zeq::Ng
