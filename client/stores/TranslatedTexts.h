#pragma once
// The program's string resources in the user-interface language. The
// translator implements this once it exists; until then, and in tests,
// GetUntranslatedTexts gives the English resources of this folder.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

class ITranslatedTexts
{
public:
    virtual ~ITranslatedTexts() = default;
    // The resource's text, translated when there is a translation; empty
    // for an unknown resource.
    virtual std::string LoadTranslatedString(uint32_t uiResource) const = 0;
};

// Resource numbers of the texts this folder shows.
enum EStoreText : uint32_t {
    kTextHome = 202,
    kTextMobile = 203,
    kTextOffice = 204,
    kTextVoip = 205,
    kTextFax = 206,
    kTextPhone = 207,
};

const ITranslatedTexts& GetUntranslatedTexts();

} // namespace Zeq::Ng
