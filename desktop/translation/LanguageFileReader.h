#pragma once
// Reads language files for the language list (their headers) and for the
// version check (their revision), each time on a translator of its own, so
// the process-wide one stays as it is. Used on one thread at a time.
#include <string>

#include "client/kernel/web/VersionChecker.h"
#include "util/LanguageHeaderReader.h"

namespace Zeq::Ng {

class CLanguageFileReader : public ILanguageHeaderReader, public VersionChecker::ILanguageVersionReader
{
public:
    bool ReadHeader(const std::string& sPath) override;
    std::string GetLanguageName() const override { return m_sLanguageName; }
    bool ReadLanguageVersion(const std::string& sPath, int& iVersion) override;

private:
    std::string m_sLanguageName;
};

// The factory CLanguageList makes its readers with.
LanguageHeaderReaderFactory MakeLanguageHeaderReaderFactory();

} // namespace Zeq::Ng
