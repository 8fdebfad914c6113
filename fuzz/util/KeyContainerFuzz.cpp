// A key container file as the program finds it under the config folder:
// whatever was left there. Reading never fails hard, a key read from it
// works, and what it writes back of that key reads as the same key.
#include "fuzz/FuzzCheck.h"
#include "platform/TestFolder.h"
#include "util/KeyContainer.h"
#include "platform/Folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// With ASan's 256 MB quarantine of freed memory, the key objects of every
// input (some 500 KB) went to pages not touched for hundreds of inputs, a
// page fault each; a smaller one still holds every free of an input and
// those of the inputs before it.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

namespace {

// The folder lives as long as the process; its file is written per input.
const std::string& ContainerPath()
{
    static const Zeq::Platform::CTestFolder s_folder;
    static const std::string s_sPath = [] {
        s_folder.UseForXdgFolders();
        Zeq::Ng::CKeyContainer container;
        uint32_t uiError = 0;
        container.Open("fuzz", true, uiError);
        std::string sConfig, sError;
        Zeq::Platform::GetFolder(Zeq::Platform::EFolder::Config, sConfig, sError);
        return sConfig + "/keys/c66757a7a.key";
    }();
    return s_sPath;
}

// Written over in place and then cut to the input's length: a file cut to
// nothing and written again is flushed to the disk at its next close (ext4
// does so for files replaced that way), which made most of each run a wait.
bool WriteContainer(const uint8_t* pData, size_t uiSize)
{
    static const int s_fd = open(ContainerPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (s_fd < 0)
        return false;
    size_t uiDone = 0;
    while (uiDone < uiSize) {
        const ssize_t iWritten = pwrite(s_fd, pData + uiDone, uiSize - uiDone, static_cast<off_t>(uiDone));
        if (iWritten <= 0)
            return false;
        uiDone += static_cast<size_t>(iWritten);
    }
    return ftruncate(s_fd, static_cast<off_t>(uiSize)) == 0;
}

void CheckKey(const Zeq::Ng::CKeyContainer& container, Zeq::Ng::EKeySpec eSpec)
{
    Zeq::Ng::CRsaKey key;
    uint32_t uiError = 0;
    if (!container.GetUserKey(eSpec, key, uiError)) {
        FuzzCheck(uiError != 0);
        return;
    }
    FuzzCheck(key.IsSet() && key.HasPrivate());
    std::string sDer;
    FuzzCheck(key.ExportPrivate(sDer));
    Zeq::Ng::CRsaKey again;
    FuzzCheck(again.ImportPrivate(sDer));
    std::vector<uint8_t> modulus, modulusAgain;
    uint32_t uiExponent = 0, uiExponentAgain = 0;
    FuzzCheck(key.GetPublic(modulus, uiExponent) == again.GetPublic(modulusAgain, uiExponentAgain));
    FuzzCheck(modulus == modulusAgain && uiExponent == uiExponentAgain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    // An atomic save syncs the disk, far too slow per input.
    if (!WriteContainer(pData, uiSize))
        return 0;
    Zeq::Ng::CKeyContainer container;
    uint32_t uiError = 0;
    FuzzCheck(container.Open("fuzz", false, uiError));
    CheckKey(container, Zeq::Ng::EKeySpec::KeyExchange);
    CheckKey(container, Zeq::Ng::EKeySpec::Signature);
    return 0;
}
