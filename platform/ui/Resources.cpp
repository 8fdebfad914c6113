/*
 * Keeps one process-wide pointer to the installed resource tables and finds strings, dialog
 * templates and menus by a linear scan for the id. The first entry with a matching id wins; with
 * no tables installed the scans run zero times and the lookups give their empty result.
 */
#include "platform/ui/Resources.h"

#include <atomic>

namespace Zeq::Platform {
namespace {

std::atomic<const TResourceTables*> g_pTables {nullptr};

} // namespace

void SetResourceTables(const TResourceTables* pTables)
{
    g_pTables = pTables;
}

const TResourceTables* GetResourceTables()
{
    return g_pTables;
}

std::string_view FindResourceString(UINT uiId)
{
    // Read once, so that the null test, the count and the entries belong to the same tables.
    const TResourceTables* pTables = g_pTables;
    for (size_t i = 0; pTables != nullptr && i < pTables->uiStrings; ++i) {
        if (pTables->pStrings[i].uiId == uiId)
            return pTables->pStrings[i].pszText;
    }
    return {};
}

const TDialogTemplate* FindDialogTemplate(UINT uiId)
{
    const TResourceTables* pTables = g_pTables;
    for (size_t i = 0; pTables != nullptr && i < pTables->uiDialogs; ++i) {
        if (pTables->pDialogs[i].uiId == uiId)
            return &pTables->pDialogs[i];
    }
    return nullptr;
}

const TMenuTemplate* FindMenuTemplate(UINT uiId)
{
    const TResourceTables* pTables = g_pTables;
    for (size_t i = 0; pTables != nullptr && i < pTables->uiMenus; ++i) {
        if (pTables->pMenus[i].uiId == uiId)
            return &pTables->pMenus[i];
    }
    return nullptr;
}

} // namespace Zeq::Platform
