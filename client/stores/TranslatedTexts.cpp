/*
 * Supplies a translator that hands each English text back unchanged, as one shared object built on
 * the first call.
 */
#include "client/stores/TranslatedTexts.h"

namespace Zeq::Ng {
namespace {

class CUntranslatedTexts : public ITranslatedTexts
{
public:
    std::string Translate(const std::string& sEnglish) const override { return sEnglish; }
};

} // namespace

const ITranslatedTexts& GetUntranslatedTexts()
{
    static const CUntranslatedTexts s_texts;
    return s_texts;
}

} // namespace Zeq::Ng
