#pragma once
// Turns a well-known server name ("ConnectionServer", "VtpTcpProxy",
// "ZovIriDirezuv") into an address and port from the name's stored address
// list, starting at a clock-chosen entry and moving on to the next one after
// a failure, until every address has failed once since the last success;
// then the name is forgotten and resolved afresh by its next use.
//
// Called under the framework lock.
#include "vtp/OsInterfaces.h"

#include <map>
#include <string>

namespace Zav {

class CWellKnownServerCache
{
public:
    enum EState : int { Chosen = 0, Connected = 1, Failed = 2 };

    struct TWellKnownServerEntry
    {
        std::string sAddress;
        int iPort = 0;
        EState eState = Chosen;
        int iIndex = 0;
        int iRetries = 0;
    };

    // False when the name has no stored list or all its addresses failed.
    bool Resolve(IOs_Configuration& configuration, const std::string& sName, std::string& sAddress, int& iPort);
    void MarkFailed(const std::string& sName);
    void MarkConnected(const std::string& sName);
    const TWellKnownServerEntry* Find(const std::string& sName) const;

private:
    std::map<std::string, TWellKnownServerEntry> m_entries;
};

} // namespace Zav
