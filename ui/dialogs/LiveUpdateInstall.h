#pragma once
// Installs the downloaded files of a live update beside the program. Every
// file first lies beside its target under the target's name with ".new"
// added; staging unpacks a ".zip" download in pieces and checks each file's
// size and SHA-256 against the signed list, all before anything is swapped.
// The swap puts each current file aside under its name with ".old" added and
// moves the new one in; when any step fails, every file already swapped is
// put back, so the program keeps its old set whole. Called on the
// user-interface thread; no toolkit involved.
#include "util/UpdateManifest.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Zeq::Ng {

struct TLiveUpdateFile
{
    // As the service lists it, and the item's name inside a ".zip".
    std::string sName;
    // The target beside the executable.
    std::string sLocalPath;
    // The ".new" file is a ZIP archive holding the item sName.
    bool bZipped = false;
};

enum class ELiveUpdateFailure { None, Unzip, Verify, Delete, Rename };

// The file-system calls of staging and swap; tests fail single calls.
class ILiveUpdateFileSystem
{
public:
    virtual bool Exists(const std::string& sPath) = 0;
    virtual bool Remove(const std::string& sPath) = 0;
    // Replaces sTo when it exists.
    virtual bool Rename(const std::string& sFrom, const std::string& sTo) = 0;
    // Whether this user may create, rename and delete files in the folder.
    virtual bool IsFolderWritable(const std::string& sFolder) = 0;

protected:
    ~ILiveUpdateFileSystem() = default;
};

// The real file system.
ILiveUpdateFileSystem& GetLiveUpdateFileSystem();

class CLiveUpdateInstaller
{
public:
    explicit CLiveUpdateInstaller(ILiveUpdateFileSystem& fileSystem = GetLiveUpdateFileSystem())
        : m_fileSystem(fileSystem)
    {
    }

    // Unpacks and checks every file in list order; on false the first bad
    // one's position and why. The program's files are untouched either way.
    bool Stage(const std::vector<TLiveUpdateFile>& files, const CUpdateManifest& manifest, size_t& uiFailed,
        ELiveUpdateFailure& eFailure);
    // Swaps every staged file in, in list order; on false the failing one's
    // position and why, with every earlier file put back.
    bool Swap(const std::vector<TLiveUpdateFile>& files, size_t& uiFailed, ELiveUpdateFailure& eFailure);

    static std::string NewPath(const TLiveUpdateFile& file) { return file.sLocalPath + ".new"; }
    static std::string OldPath(const TLiveUpdateFile& file) { return file.sLocalPath + ".old"; }

private:
    bool Unzip(const TLiveUpdateFile& file, const TUpdateManifestEntry& entry);
    void PutBack(const std::vector<TLiveUpdateFile>& files, const std::vector<bool>& hadOld, size_t uiCount);

    ILiveUpdateFileSystem& m_fileSystem;
};

} // namespace Zeq::Ng
