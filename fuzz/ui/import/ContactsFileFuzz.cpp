// The first byte picks the format (even: vCard, odd: the own contacts
// file); the rest is the file a restore reads. The stand-in kernel has one
// stored contact and the user's own name, and the user agrees to the adds.
// The file is an in-memory one: a file on disk cut to nothing and written
// again was flushed at each close, which cost more than the restore.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/TestFolder.h"
#include "ui/import/ContactsFile.h"
#include "ui/import/ContactsFileTesting.h"

namespace {

using Zeq::Ng::TContact;

// The file type goes into the run's own folders, never the user's: they are
// set before the contacts file starts the thread that registers it.
struct TOwnFolders : Zeq::Platform::CTestFolder
{
    TOwnFolders() { UseForXdgFolders(); }
};

struct TFuzzState
{
    TFuzzState()
    {
        TContact stored;
        stored.kind = TContact::kAccount;
        stored.userName = "bob";
        kernel.Store(stored);
        kernel.sAccountUserName = "alice";
    }
    TOwnFolders folder;
    Zeq::Ng::CFakeContactsFileKernel kernel;
    Zeq::Ng::CContactsFile file {kernel};
    Zeq::Ng::CContactsFileWindow window;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static TFuzzState s_state;
    static const int s_fd = memfd_create("fuzz_contacts_file", MFD_CLOEXEC);
    if (uiSize == 0 || s_fd < 0 || ftruncate(s_fd, 0) != 0
        || pwrite(s_fd, pData + 1, uiSize - 1, 0) != static_cast<ssize_t>(uiSize - 1))
        return 0;
    const std::string sPath = "/proc/self/fd/" + std::to_string(s_fd);
    s_state.window.Run(s_state.file, Zeq::Ng::Import, sPath, (pData[0] & 1) ? "vcc" : "vcf");
    return 0;
}
