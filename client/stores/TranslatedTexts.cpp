#include "client/stores/TranslatedTexts.h"

namespace Zeq::Ng {
namespace {

class CUntranslatedTexts : public ITranslatedTexts
{
public:
    std::string LoadTranslatedString(uint32_t uiResource) const override
    {
        switch (uiResource) {
        case kTextHome: return "Home";
        case kTextMobile: return "Mobile";
        case kTextOffice: return "Office";
        case kTextVoip: return "Voip";
        case kTextFax: return "Fax";
        case kTextPhone: return "Phone";
        default: return {};
        }
    }
};

} // namespace

const ITranslatedTexts& GetUntranslatedTexts()
{
    static const CUntranslatedTexts s_texts;
    return s_texts;
}

} // namespace Zeq::Ng
