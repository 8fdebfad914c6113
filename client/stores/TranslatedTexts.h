#pragma once
// The program's texts in the user-interface language. The translator finds
// a translation by the English text itself, so the stores hand it the
// English texts they show. The translator implements this once it exists;
// until then, and in tests, GetUntranslatedTexts keeps the English texts.
#include <string>

namespace Zeq::Ng {

class ITranslatedTexts
{
public:
    virtual ~ITranslatedTexts() = default;
    // The translation of the English text, or the text itself.
    virtual std::string Translate(const std::string& sEnglish) const = 0;
};

const ITranslatedTexts& GetUntranslatedTexts();

} // namespace Zeq::Ng
