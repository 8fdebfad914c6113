// The first byte picks the format (even: vCard, odd: the own contacts
// file); the rest is the file a restore reads. The stand-in kernel has one
// stored contact and the user's own name, and the user agrees to the adds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "ui/import/ContactsFile.h"
#include "ui/import/ContactsFileTesting.h"

namespace {

using Zeq::Ng::TContact;

struct TFuzzState
{
    TFuzzState()
    {
        // The file type goes into the run's own folders, never the user's.
        folder.UseForXdgFolders();
        TContact stored;
        stored.kind = TContact::kAccount;
        stored.userName = "bob";
        kernel.Store(stored);
        kernel.sAccountUserName = "alice";
    }
    Zeq::Platform::CTestFolder folder;
    Zeq::Ng::CFakeContactsFileKernel kernel;
    Zeq::Ng::CContactsFile file {kernel};
    Zeq::Ng::CContactsFileWindow window;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static TFuzzState s_state;
    if (uiSize == 0)
        return 0;
    const std::string sPath = s_state.folder / "restore";
    std::string sError;
    const Zeq::Platform::CFileDescriptor file
        = Zeq::Platform::OpenFile(sPath, Zeq::Platform::EOpenMode::CreateOrTruncate, sError);
    if (!file.IsOpen()
        || !Zeq::Platform::WriteAll(file.Get(), std::string_view(reinterpret_cast<const char*>(pData + 1), uiSize - 1), sError))
        return 0;
    s_state.window.Run(s_state.file, Zeq::Ng::Import, sPath, (pData[0] & 1) ? "vcc" : "vcf");
    return 0;
}
