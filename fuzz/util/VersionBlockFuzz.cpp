// Files whose version block is read: downloaded updates among them. The
// input is the whole file, handed over as an in-memory file.
#include "util/VersionBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    int fd = memfd_create("version_block_fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, pData, uiSize) == static_cast<ssize_t>(uiSize)) {
        Zeq::Ng::CVersionBlock block;
        if (Zeq::Ng::ReadVersionBlock(fd, block) == Zeq::Ng::EVersionBlockRead::Found)
            block.Query("\\VarFileInfo\\Translation");
    }
    close(fd);
    return 0;
}
