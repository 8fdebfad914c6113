/*
 * Finds the English name for a packed two-letter language code in a constant table sorted by that
 * code. The two public functions share one binary search, FindLanguageName, which returns null for
 * an unknown code: one turns null into the caller's default text, the other into false. The search
 * depends on the row order, and a compile-time check guards it. Nothing is written at run time, so
 * calls need no locking.
 */
#include "client/stores/language/LanguageNames.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace Zeq::Ng {
namespace {

// One row: two lower-case letters with their terminator, and a name held as a string literal that
// lives as long as the program.
struct TLanguageName
{
    char szCode[3];
    const char* pszName;
};

// Ordered by code, so a lookup is a binary search.
constexpr TLanguageName kLanguageNames[] = {
    {"aa", "Afar"},
    {"ab", "Abkhazian"},
    {"af", "Afrikaans"},
    {"am", "Amharic"},
    {"ar", "Arabic"},
    {"as", "Assamese"},
    {"ay", "Aymara"},
    {"az", "Azerbaijani"},
    {"ba", "Bashkir"},
    {"be", "Byelorussian"},
    {"bg", "Bulgarian"},
    {"bh", "Bihari"},
    {"bi", "Bislama"},
    {"bn", "Bengali"},
    {"bo", "Tibetan"},
    {"br", "Breton"},
    {"ca", "Catalan"},
    {"co", "Corsican"},
    {"cs", "Czech"},
    {"cy", "Welsh"},
    {"da", "Danish"},
    {"de", "German"},
    {"dz", "Bhutani"},
    {"el", "Greek"},
    {"en", "English"},
    {"eo", "Esperanto"},
    {"es", "Spanish"},
    {"et", "Estonian"},
    {"eu", "Basque"},
    {"fa", "Persian"},
    {"fi", "Finnish"},
    {"fj", "Fiji"},
    {"fo", "Faeroese"},
    {"fr", "French"},
    {"fy", "Frisian"},
    {"ga", "Irish"},
    {"gd", "Scots Gaelic"},
    {"gl", "Galician"},
    {"gn", "Guarani"},
    {"gu", "Gujarati"},
    {"ha", "Hausa"},
    {"hi", "Hindi"},
    {"hr", "Croatian"},
    {"hu", "Hungarian"},
    {"hy", "Armenian"},
    {"ia", "Interlingua"},
    {"ie", "Interlingue"},
    {"ik", "Inupiak"},
    {"in", "Indonesian"},
    {"is", "Icelandic"},
    {"it", "Italian"},
    {"iu", "Inuktut"},
    {"iw", "Hebrew"},
    {"ja", "Japanese"},
    {"ji", "Yiddish"},
    {"jw", "Javanese"},
    {"ka", "Georgian"},
    {"kk", "Kazakh"},
    {"kl", "Greenlandic"},
    {"km", "Cambodian"},
    {"kn", "Kannada"},
    {"ko", "Korean"},
    {"ks", "Kashmiri"},
    {"ku", "Kurdish"},
    {"ky", "Kirghiz"},
    {"la", "Latin"},
    {"ln", "Lingala"},
    {"lo", "Laothian"},
    {"lt", "Lithuanian"},
    {"lv", "Latvian, Lettish"},
    {"mg", "Malagasy"},
    {"mi", "Maori"},
    {"mk", "Macedonian"},
    {"ml", "Malayalam"},
    {"mn", "Mongolian"},
    {"mo", "Moldavian"},
    {"mr", "Marathi"},
    {"ms", "Malay"},
    {"mt", "Maltese"},
    {"my", "Burmese"},
    {"na", "Nauru"},
    {"ne", "Nepali"},
    {"nl", "Dutch"},
    {"no", "Norwegian"},
    {"oc", "Occitan"},
    {"om", "Oromo"},
    {"or", "Oriya"},
    {"pa", "Punjabi"},
    {"pl", "Polish"},
    {"ps", "Pashto"},
    {"pt", "Portuguese"},
    {"qu", "Quechua"},
    {"rm", "Rhaeto-Romance"},
    {"rn", "Kirundi"},
    {"ro", "Romanian"},
    {"ru", "Russian"},
    {"rw", "Kinyarwanda"},
    {"sa", "Sanskrit"},
    {"sd", "Sindhi"},
    {"sg", "Sangro"},
    {"sh", "Serbo-Croatian"},
    {"si", "Singhalese"},
    {"sk", "Slovak"},
    {"sl", "Slovenian"},
    {"sm", "Samoan"},
    {"sn", "Shona"},
    {"so", "Somali"},
    {"sq", "Albanian"},
    {"sr", "Serbian"},
    {"ss", "Siswati"},
    {"st", "Sesotho"},
    {"su", "Sundanese"},
    {"sv", "Swedish"},
    {"sw", "Swahili"},
    {"ta", "Tamil"},
    {"te", "Tegulu"},
    {"tg", "Tajik"},
    {"th", "Thai"},
    {"ti", "Tigrinya"},
    {"tk", "Turkmen"},
    {"tl", "Tagalog"},
    {"tn", "Setswana"},
    {"to", "Tonga"},
    {"tr", "Turkish"},
    {"ts", "Tsonga"},
    {"tt", "Tatar"},
    {"tw", "Twi"},
    {"uk", "Ukrainian"},
    {"ur", "Urdu"},
    {"uz", "Uzbek"},
    {"vi", "Vietnamese"},
    {"vo", "Volapuk"},
    {"wo", "Wolof"},
    {"xh", "Xhosa"},
    {"yo", "Yoruba"},
    {"za", "Zhuang"},
    {"zh", "Chinese"},
    {"zu", "Zulu"},
};

// Packs the letters as the callers do: "en" gives 0x65 * 256 + 0x6E = 0x656E. Going through
// unsigned char keeps a char with its high bit set from becoming a huge value by sign extension.
constexpr uint32_t PackCode(const char* pszCode)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(pszCode[0])) * 256 +
           static_cast<unsigned char>(pszCode[1]);
}

// Compares each row with the one before it. Equal codes fail too, so a duplicate is rejected as
// well as a misplaced row.
constexpr bool IsOrderedByCode()
{
    for (size_t i = 1; i < std::size(kLanguageNames); ++i)
        if (PackCode(kLanguageNames[i - 1].szCode) >= PackCode(kLanguageNames[i].szCode))
            return false;
    return true;
}
// A new row in the wrong place stops the build here, where a binary search would otherwise miss
// entries silently.
static_assert(IsOrderedByCode());

// Finds the first row whose code is not below the wanted one, then checks that it matches. For
// "he" (0x6865) the search stops at "hi" (0x6869), which differs, so the result is null.
const char* FindLanguageName(uint32_t uiCode)
{
    const auto* pEnd = std::end(kLanguageNames);
    const auto* pFound = std::lower_bound(std::begin(kLanguageNames), pEnd, uiCode,
        [](const TLanguageName& entry, uint32_t uiWanted) { return PackCode(entry.szCode) < uiWanted; });
    // The end test must come first: a code above "zu", such as 0xFFFF, yields the end pointer,
    // which must not be read. The full 32 bits are compared, so 0x1656E is not taken for "en".
    if (pFound == pEnd || PackCode(pFound->szCode) != uiCode)
        return nullptr;
    return pFound->pszName;
}

} // namespace

std::string GetLanguageName(uint32_t uiCode, std::string sDefault)
{
    const char* pszName = FindLanguageName(uiCode);
    // A std::string must not be built from a null pointer, hence the test before the conversion.
    return pszName ? std::string(pszName) : sDefault;
}

bool IsKnownLanguage(uint32_t uiCode)
{
    return FindLanguageName(uiCode) != nullptr;
}

} // namespace Zeq::Ng
