#include "client/kernel/TranslatedStrings.h"

#include <mutex>

namespace Zeq::Ng {

namespace {

std::mutex g_tableLock;

TStringTable& InstalledTable()
{
    static TStringTable table = GetEnglishStringTable();
    return table;
}

} // namespace

const TStringTable& GetEnglishStringTable()
{
    static const TStringTable table = {
        {IDS_NO_INTERNET, "Connection failure, no internet connection available"},
        {IDS_CHECK_FIREWALL, "Connection failure, check your internet connection/firewall"},
        {IDS_NO_SERVER_ADDRESS, "Connection failure, unable to get a valid server address"},
        {IDS_PRESENTATION_RESTRICTED, "presentation restricted"},
    };
    return table;
}

void InstallStringTable(TStringTable table)
{
    std::lock_guard lock(g_tableLock);
    InstalledTable() = std::move(table);
}

std::string LoadTranslatedString(uint32_t uiId)
{
    std::lock_guard lock(g_tableLock);
    const TStringTable& table = InstalledTable();
    auto it = table.find(uiId);
    return it == table.end() ? std::string() : it->second;
}

} // namespace Zeq::Ng
