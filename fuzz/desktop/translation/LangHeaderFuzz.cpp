// Any bytes as a language file in the program's folder, read as the
// language list reads it: its header and language name, and its revision
// as the version check reads it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/translation/LanguageFileReader.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const Zeq::Platform::CTestFolder s_folder;
    const std::string sPath = s_folder / "header.lang";
    std::string sError;
    if (!Zeq::Platform::SaveFileAtomically(sPath, std::string_view(reinterpret_cast<const char*>(pData), uiSize), sError))
        return 0;
    Zeq::Ng::CLanguageFileReader reader;
    if (reader.ReadHeader(sPath))
        (void)reader.GetLanguageName().size();
    int iVersion = 0;
    (void)reader.ReadLanguageVersion(sPath, iVersion);
    return 0;
}
