#include "util/GuidString.h"

#include <uuid/uuid.h>

namespace Zeq::Ng {

bool CreateGuidString(std::string& sGuid)
{
    uuid_t guid;
    // Random (version 4) GUIDs: they tell nothing about the machine.
    uuid_generate_random(guid);
    char szText[37];
    uuid_unparse_lower(guid, szText);
    sGuid = szText;
    return true;
}

} // namespace Zeq::Ng
