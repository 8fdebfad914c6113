/*
 * Gives each read a fresh CTranslator and keeps nothing of it but the language name from the last
 * ReadHeader.
 */
#include "desktop/translation/LanguageFileReader.h"

#include "desktop/translation/Translator.h"

namespace Zeq::Ng {

bool CLanguageFileReader::ReadHeader(const std::string& sPath)
{
    CTranslator translator;
    const bool bFound = translator.ReadHeader(sPath);
    // Taken even when the read fails, so the name of an earlier file does not linger.
    m_sLanguageName = translator.GetLanguageName();
    return bFound;
}

bool CLanguageFileReader::ReadLanguageVersion(const std::string& sPath, int& iVersion)
{
    CTranslator translator;
    return translator.ReadLanguageVersion(sPath, iVersion);
}

LanguageHeaderReaderFactory MakeLanguageHeaderReaderFactory()
{
    return [] { return std::make_unique<CLanguageFileReader>(); };
}

} // namespace Zeq::Ng
