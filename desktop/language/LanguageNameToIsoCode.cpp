/*
 * Turns an English language name into a two-letter code by walking a constant table from top to
 * bottom. Nothing is built at start-up and nothing is changed by a lookup, so calls need no order
 * and no lock. The table serves one direction only: two names may share a code, as "Italian" and
 * "Italiano" share "it", so a code doesn't lead back to a single name.
 */
#include "desktop/language/LanguageNameToIsoCode.h"
#include "util/StringHelpers.h"

#include <iterator>

namespace Zeq::Ng {
namespace {

// One row of the table. Both pointers refer to string literals, which live as long as the program,
// and neither may be null because the lookup reads them unchecked.
struct TLanguageCode
{
    const char* pszName;
    const char* pszCode;
};

// The old ISO 639 list (in, iw, ji, jw, mo, sh), with two names for Italian.
constexpr TLanguageCode kLanguageCodes[] = {
    {"Afar", "aa"},
    {"Abkhazian", "ab"},
    {"Afrikaans", "af"},
    {"Amharic", "am"},
    {"Arabic", "ar"},
    {"Assamese", "as"},
    {"Aymara", "ay"},
    {"Azerbaijani", "az"},
    {"Bashkir", "ba"},
    {"Byelorussian", "be"},
    {"Bulgarian", "bg"},
    {"Bihari", "bh"},
    {"Bislama", "bi"},
    {"Bengali", "bn"},
    {"Tibetan", "bo"},
    {"Breton", "br"},
    {"Catalan", "ca"},
    {"Corsican", "co"},
    {"Czech", "cs"},
    {"Welsh", "cy"},
    {"Danish", "da"},
    {"German", "de"},
    {"Bhutani", "dz"},
    {"Greek", "el"},
    {"English", "en"},
    {"Esperanto", "eo"},
    {"Spanish", "es"},
    {"Estonian", "et"},
    {"Basque", "eu"},
    {"Persian", "fa"},
    {"Finnish", "fi"},
    {"Fiji", "fj"},
    {"Faeroese", "fo"},
    {"French", "fr"},
    {"Frisian", "fy"},
    {"Irish", "ga"},
    {"Scots Gaelic", "gd"},
    {"Galician", "gl"},
    {"Guarani", "gn"},
    {"Gujarati", "gu"},
    {"Hausa", "ha"},
    {"Hindi", "hi"},
    {"Croatian", "hr"},
    {"Hungarian", "hu"},
    {"Armenian", "hy"},
    {"Interlingua", "ia"},
    {"Interlingue", "ie"},
    {"Inupiak", "ik"},
    {"Indonesian", "in"},
    {"Icelandic", "is"},
    {"Italian", "it"},
    {"Italiano", "it"},
    {"Inuktut", "iu"},
    {"Hebrew", "iw"},
    {"Japanese", "ja"},
    {"Yiddish", "ji"},
    {"Javanese", "jw"},
    {"Georgian", "ka"},
    {"Kazakh", "kk"},
    {"Greenlandic", "kl"},
    {"Cambodian", "km"},
    {"Kannada", "kn"},
    {"Korean", "ko"},
    {"Kashmiri", "ks"},
    {"Kurdish", "ku"},
    {"Kirghiz", "ky"},
    {"Latin", "la"},
    {"Lingala", "ln"},
    {"Laothian", "lo"},
    {"Lithuanian", "lt"},
    {"Latvian, Lettish", "lv"},
    {"Malagasy", "mg"},
    {"Maori", "mi"},
    {"Macedonian", "mk"},
    {"Malayalam", "ml"},
    {"Mongolian", "mn"},
    {"Moldavian", "mo"},
    {"Marathi", "mr"},
    {"Malay", "ms"},
    {"Maltese", "mt"},
    {"Burmese", "my"},
    {"Nauru", "na"},
    {"Nepali", "ne"},
    {"Dutch", "nl"},
    {"Norwegian", "no"},
    {"Occitan", "oc"},
    {"Oromo", "om"},
    {"Oriya", "or"},
    {"Punjabi", "pa"},
    {"Polish", "pl"},
    {"Pashto", "ps"},
    {"Portuguese", "pt"},
    {"Quechua", "qu"},
    {"Rhaeto-Romance", "rm"},
    {"Kirundi", "rn"},
    {"Romanian", "ro"},
    {"Russian", "ru"},
    {"Kinyarwanda", "rw"},
    {"Sanskrit", "sa"},
    {"Sindhi", "sd"},
    {"Sangro", "sg"},
    {"Serbo-Croatian", "sh"},
    {"Singhalese", "si"},
    {"Slovak", "sk"},
    {"Slovenian", "sl"},
    {"Samoan", "sm"},
    {"Shona", "sn"},
    {"Somali", "so"},
    {"Albanian", "sq"},
    {"Serbian", "sr"},
    {"Siswati", "ss"},
    {"Sesotho", "st"},
    {"Sundanese", "su"},
    {"Swedish", "sv"},
    {"Swahili", "sw"},
    {"Tamil", "ta"},
    {"Tegulu", "te"},
    {"Tajik", "tg"},
    {"Thai", "th"},
    {"Tigrinya", "ti"},
    {"Turkmen", "tk"},
    {"Tagalog", "tl"},
    {"Setswana", "tn"},
    {"Tonga", "to"},
    {"Turkish", "tr"},
    {"Tsonga", "ts"},
    {"Tatar", "tt"},
    {"Twi", "tw"},
    {"Ukrainian", "uk"},
    {"Urdu", "ur"},
    {"Uzbek", "uz"},
    {"Vietnamese", "vi"},
    {"Volapuk", "vo"},
    {"Wolof", "wo"},
    {"Xhosa", "xh"},
    {"Yoruba", "yo"},
    {"Zhuang", "za"},
    {"Chinese", "zh"},
    {"Zulu", "zu"},
};

} // namespace

// The result is reported in two ways: the return value says whether the name was found, and sCode
// is written only then. A caller can therefore put a default into sCode first and keep it when the
// name is unknown.
bool LanguageNameToIsoCode(std::string_view sName, std::string& sCode)
{
    // The rows are ordered by code, not by name ("German", "de" comes before "Bhutani", "dz"), so
    // a binary search by name would miss entries. The range covers the whole array, and a new row
    // needs no count or end mark.
    for (const TLanguageCode& entry : kLanguageCodes)
    {
        // The whole name has to match: "Italiano" passes over the "Italian" row and matches the
        // next one, and "Latvian" alone doesn't match "Latvian, Lettish". Only ASCII letters are
        // folded, which is enough for the names listed.
        if (EqualsIgnoringAsciiCase(sName, entry.pszName))
        {
            sCode = entry.pszCode;
            return true;
        }
    }
    return false;
}

} // namespace Zeq::Ng
