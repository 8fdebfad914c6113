/*
 * Connects the translator to the kernel's string table and to the stores. Both paths start from
 * English text and use TranslateString, which leaves a text as it is when no usable translation
 * exists.
 */
#include "desktop/translation/TranslatedStrings.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"

namespace Zeq::Ng {
namespace {

class CTranslatorTexts : public ITranslatedTexts
{
public:
    std::string Translate(const std::string& sEnglish) const override
    {
        std::string sText = sEnglish;
        GetTranslator().TranslateString(sText);
        return sText;
    }
};

} // namespace

std::string LoadResourceString(uint32_t uiId)
{
    const TStringTable& table = GetEnglishStringTable();
    const auto it = table.find(uiId);
    return it != table.end() ? it->second : std::string();
}

void InstallTranslatedStrings(const CTranslator& translator)
{
    // Works on a fresh copy of the English table, so a second change of language does not start
    // from translated texts.
    TStringTable table = GetEnglishStringTable();
    for (auto& [uiId, sText] : table)
        translator.TranslateString(sText);
    InstallStringTable(std::move(table));
}

const ITranslatedTexts& GetTranslatorTexts()
{
    static const CTranslatorTexts s_texts;
    return s_texts;
}

} // namespace Zeq::Ng
