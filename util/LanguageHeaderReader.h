#pragma once
// What the language list needs of the translator (desktop integration): read
// the header of a language file and tell the language name it names. The
// translator implements this; the list makes one reader per refresh.
#include <functional>
#include <memory>
#include <string>

namespace Zeq::Ng {

class ILanguageHeaderReader
{
public:
    virtual ~ILanguageHeaderReader() = default;
    // True when the file has a "FILEVERSION=" line above 0 followed by both a
    // "LANGUAGE=" and a "LANGVERSION=" line. A path without '/' is taken
    // relative to the program's folder.
    virtual bool ReadHeader(const std::string& sPath) = 0;
    // The language name of the last header read.
    virtual std::string GetLanguageName() const = 0;
};

using LanguageHeaderReaderFactory = std::function<std::unique_ptr<ILanguageHeaderReader>()>;

} // namespace Zeq::Ng
