/*
 * Carries out the two halves of an installation over a list of files: Stage turns each download
 * into its checked final form, and Swap renames the results into place. The halves share no state
 * in memory; what links them is the files at NewPath, and Swap does not look at their contents, so
 * it must follow a successful Stage of the same list. Both report through a failing position and a
 * reason. Removals and renames go through the injected file system, while the unpacked bytes are
 * written with stdio directly.
 */
#include "ui/dialogs/LiveUpdateInstall.h"

#include "framework/core/ZeqBase.h"
#include "ui/skin/base/ZipArchive.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng {

namespace {

class CRealFileSystem final : public ILiveUpdateFileSystem
{
public:
    bool Exists(const std::string& sPath) override
    {
        struct stat status {};
        // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
        // existing and is moved aside or removed like a file.
        return lstat(sPath.c_str(), &status) == 0;
    }
    bool Remove(const std::string& sPath) override { return unlink(sPath.c_str()) == 0; }
    bool Rename(const std::string& sFrom, const std::string& sTo) override
    {
        return rename(sFrom.c_str(), sTo.c_str()) == 0;
    }
    bool IsFolderWritable(const std::string& sFolder) override
    {
        // Creating, renaming and deleting entries needs both write and search permission on the
        // folder itself.
        return access(sFolder.c_str(), W_OK | X_OK) == 0;
    }
};

} // namespace

ILiveUpdateFileSystem& GetLiveUpdateFileSystem()
{
    static CRealFileSystem fileSystem;
    return fileSystem;
}

// Unpacks to a side file and renames that over the archive, so afterwards NewPath holds the plain
// content for both the check and the swap. On failure the archive keeps its name and the side file
// is removed.
bool CLiveUpdateInstaller::Unzip(const TLiveUpdateFile& file, const TUpdateManifestEntry& entry)
{
    const std::string sArchive = NewPath(file);
    const std::string sUnpacked = sArchive + ".unzip";
    bool bGood = false;
    {
        CZipArchive archive;
        std::unique_ptr<FILE, int (*)(FILE*)> pOut(nullptr, std::fclose);
        if (archive.OpenFile(sArchive))
            pOut.reset(std::fopen(sUnpacked.c_str(), "wbe"));
        // The list's size bounds the item: a larger one stops at the bound.
        bGood = pOut != nullptr && archive.ReadItem(file.sName, entry.uiSize, [&](const uint8_t* pBytes, size_t uiLength) {
            return std::fwrite(pBytes, 1, uiLength, pOut.get()) == uiLength;
        });
        // Buffered bytes may reach the disk only at the close, so its result counts too. Releasing
        // the pointer first keeps the deleter from closing the stream again.
        if (pOut != nullptr && std::fclose(pOut.release()) != 0)
            bGood = false;
    }
    // The block above has ended, so the archive object is destroyed before its file is replaced.
    if (bGood && m_fileSystem.Rename(sUnpacked, sArchive))
        return true;
    m_fileSystem.Remove(sUnpacked);
    return false;
}

bool CLiveUpdateInstaller::Stage(const std::vector<TLiveUpdateFile>& files, const CUpdateManifest& manifest,
    size_t& uiFailed, ELiveUpdateFailure& eFailure)
{
    for (size_t i = 0; i < files.size(); ++i) {
        uiFailed = i;
        const TUpdateManifestEntry* pEntry = manifest.Find(files[i].sName);
        if (pEntry == nullptr) {
            eFailure = ELiveUpdateFailure::Verify;
            return false;
        }
        if (files[i].bZipped && !Unzip(files[i], *pEntry)) {
            eFailure = ELiveUpdateFailure::Unzip;
            return false;
        }
        // A packed file is plain content by now, so one check serves both kinds.
        if (!MatchesUpdateEntry(NewPath(files[i]), *pEntry)) {
            CZeqBase::GetInstance().Trace(
                "LiveUpdate: %s does not match its size and digest in the signed list", files[i].sName.c_str());
            eFailure = ELiveUpdateFailure::Verify;
            return false;
        }
    }
    eFailure = ELiveUpdateFailure::None;
    return true;
}

bool CLiveUpdateInstaller::Swap(const std::vector<TLiveUpdateFile>& files, size_t& uiFailed, ELiveUpdateFailure& eFailure)
{
    // Records which targets had a file to put aside; PutBack must not look for an old file where
    // there was none.
    std::vector<bool> hadOld(files.size(), false);
    for (size_t i = 0; i < files.size(); ++i) {
        uiFailed = i;
        const TLiveUpdateFile& file = files[i];
        // Clearing a leftover old file first means that one found after the next rename is the
        // file this swap put aside.
        if (m_fileSystem.Exists(OldPath(file)) && !m_fileSystem.Remove(OldPath(file))) {
            eFailure = ELiveUpdateFailure::Delete;
        } else if (m_fileSystem.Exists(file.sLocalPath) && !m_fileSystem.Rename(file.sLocalPath, OldPath(file))) {
            eFailure = ELiveUpdateFailure::Rename;
        } else {
            hadOld[i] = m_fileSystem.Exists(OldPath(file));
            if (m_fileSystem.Rename(NewPath(file), file.sLocalPath))
                continue;
            eFailure = ELiveUpdateFailure::Rename;
            // This entry undoes its own first rename here, because PutBack handles only the
            // positions before i.
            if (hadOld[i])
                m_fileSystem.Rename(OldPath(file), file.sLocalPath);
        }
        PutBack(files, hadOld, i);
        return false;
    }
    eFailure = ELiveUpdateFailure::None;
    return true;
}

void CLiveUpdateInstaller::PutBack(const std::vector<TLiveUpdateFile>& files, const std::vector<bool>& hadOld, size_t uiCount)
{
    // Testing before decrementing keeps the unsigned index from wrapping: a count of 2 visits 1,
    // then 0, and a count of 0 visits nothing.
    for (size_t i = uiCount; i-- > 0;) {
        const TLiveUpdateFile& file = files[i];
        // The new file goes back to its staging name, the old one to its place.
        const bool bBack = m_fileSystem.Rename(file.sLocalPath, NewPath(file))
            && (!hadOld[i] || m_fileSystem.Rename(OldPath(file), file.sLocalPath));
        if (!bBack)
            CZeqBase::GetInstance().Log("LiveUpdate: %s could not be put back", file.sLocalPath.c_str());
    }
}

} // namespace Zeq::Ng
