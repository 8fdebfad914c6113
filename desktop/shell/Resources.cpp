/*
 * Gathers the interface's English texts into one flat list by walking the installed resource
 * tables and then the English string table. Null texts of menu items, captions and strings become
 * empty entries, while controls without a text are left out.
 */
#include "desktop/shell/Resources.h"

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/Resources.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

bool CResources::Load()
{
    // Clearing first keeps a second Load from doubling the list, and leaves it empty when no
    // tables are installed.
    m_texts.clear();
    const TResourceTables* pTables = GetResourceTables();
    m_bLoaded = pTables != nullptr;
    if (!m_bLoaded)
        return false;
    for (size_t i = 0; i < pTables->uiMenus; ++i) {
        const TMenuTemplate& menu = pTables->pMenus[i];
        for (size_t j = 0; j < menu.uiItems; ++j)
            m_texts.emplace_back(menu.pItems[j].pszText != nullptr ? menu.pItems[j].pszText : "");
    }
    for (size_t i = 0; i < pTables->uiDialogs; ++i) {
        const TDialogTemplate& dialog = pTables->pDialogs[i];
        m_texts.emplace_back(dialog.pszCaption != nullptr ? dialog.pszCaption : "");
        for (size_t j = 0; j < dialog.uiItems; ++j) {
            const char* pszText = dialog.pItems[j].pszText;
            // Tests for null before reading the first character; only controls are filtered this
            // way.
            if (pszText != nullptr && *pszText != '\0')
                m_texts.emplace_back(pszText);
        }
    }
    for (size_t i = 0; i < pTables->uiStrings; ++i)
        m_texts.emplace_back(pTables->pStrings[i].pszText != nullptr ? pTables->pStrings[i].pszText : "");
    // The string table the program's texts are loaded from.
    for (const auto& [uiId, sText] : GetEnglishStringTable())
        m_texts.push_back(sText);
    return true;
}

} // namespace Zeq::Ng
