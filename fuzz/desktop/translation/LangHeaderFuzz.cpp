// Any bytes as a language file, read as the language list reads it: its
// header and language name, and its revision as the version check reads
// it. The file is an in-memory one, so a run costs no disk write.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/translation/LanguageFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const int s_fd = memfd_create("lang_header_fuzz", MFD_CLOEXEC);
    if (s_fd < 0 || ftruncate(s_fd, 0) != 0 || pwrite(s_fd, pData, uiSize, 0) != static_cast<ssize_t>(uiSize))
        return 0;
    const std::string sPath = "/proc/self/fd/" + std::to_string(s_fd);
    Zeq::Ng::CLanguageFileReader reader;
    if (reader.ReadHeader(sPath))
        (void)reader.GetLanguageName().size();
    int iVersion = 0;
    (void)reader.ReadLanguageVersion(sPath, iVersion);
    return 0;
}
