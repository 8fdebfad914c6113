/*
 * Keeps RSA key pairs in small text files, one Base64 line per key, and reads, makes and replaces
 * them. Open works out the paths and proves that the file can be opened; GetUserKey then reads it
 * without a lock, which the atomic replacement of the file allows. GetOrCreateUserKey tries that
 * read first and otherwise enters a section guarded by a process mutex and a lock file, where it
 * reads again, generates, and writes the whole content anew. SetAside needs no open container,
 * only the name, and clears the way for another Open.
 */
#include "util/KeyContainer.h"

#include "framework/core/ZeqBase.h"
#include "platform/FileAside.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "util/HexText.h"
#include "util/KeyBlob.h"
#include "util/base64/Base64.h"

#include <sys/file.h>

#include <cerrno>
#include <mutex>

namespace Zeq::Ng {

namespace {

// A larger file counts as unreadable: GetUserKey reports kNteBadKeyset for it and
// GetOrCreateUserKey sets it aside.
constexpr size_t kMaxContainerFile = 64 * 1024;

// These words go into the log and also start the lines on disk, so changing one would make keys
// already stored under it look missing.
const char* SpecName(EKeySpec eSpec)
{
    return eSpec == EKeySpec::KeyExchange ? "exchange" : "signature";
}

// Two hex digits per byte keep slashes and dots in a name out of the path: "k" (0x6B) becomes
// "c6b".
std::string HexName(const std::string& sName)
{
    std::string sHex = "c"; // never empty, even for the default container
    AppendHex(sHex, reinterpret_cast<const uint8_t*>(sName.data()), sName.size());
    return sHex;
}

enum class EKeyLine { Missing, Found, Damaged };

// Calls onLine for each line of the content with its start and end.
template <typename TOnLine>
void ForEachLine(const std::string& sContent, TOnLine onLine)
{
    size_t uiPos = 0;
    while (uiPos < sContent.size()) {
        size_t uiEnd = sContent.find('\n', uiPos);
        // A last line without a newline still counts; uiPos then becomes size + 1, which ends the
        // loop.
        if (uiEnd == std::string::npos)
            uiEnd = sContent.size();
        // The callback returns false to stop early.
        if (!onLine(std::string_view(sContent.data() + uiPos, uiEnd - uiPos)))
            return;
        uiPos = uiEnd + 1;
    }
}

std::string LinePrefix(EKeySpec eSpec)
{
    return std::string(SpecName(eSpec)) + "=";
}

// The first of the lines "exchange=<Base64 DER>" or "signature=<Base64 DER>".
EKeyLine ReadKeyLine(const std::string& sContent, EKeySpec eSpec, CRsaKey& key)
{
    const std::string sPrefix = LinePrefix(eSpec);
    EKeyLine eResult = EKeyLine::Missing;
    ForEachLine(sContent, [&](std::string_view sLine) {
        if (!sLine.starts_with(sPrefix))
            return true;
        std::string sDer;
        // Base64 that does not decode and a key that does not import both count as damaged. The
        // first matching line decides, and later ones of the same kind are not tried.
        eResult = Base64Decode(sLine.substr(sPrefix.size()), sDer) && key.ImportPrivate(sDer) ? EKeyLine::Found
                                                                                               : EKeyLine::Damaged;
        return false;
    });
    return eResult;
}

// Drops every line of that kind, so the key appended afterwards is the only one. Other lines are
// kept as they are and all end in a newline, so the appended line starts on its own.
std::string WithoutKeyLines(const std::string& sContent, EKeySpec eSpec)
{
    const std::string sPrefix = LinePrefix(eSpec);
    std::string sKept;
    ForEachLine(sContent, [&](std::string_view sLine) {
        if (!sLine.starts_with(sPrefix))
            sKept.append(sLine).append("\n");
        return true;
    });
    return sKept;
}

// One mutex serves all containers, so threads that make keys under different names also wait for
// each other.
std::mutex& ProcessLock()
{
    static std::mutex s_lock;
    return s_lock;
}

// Holds the container's lock file across processes.
class CFileLock
{
public:
    explicit CFileLock(const std::string& sPath)
    {
        std::string sError;
        m_file = Zeq::Platform::OpenFile(sPath, Zeq::Platform::EOpenMode::CreateOrAppend, sError);
        if (m_file.IsOpen()) {
            // A signal can interrupt the blocking wait; the loop then asks again.
            while (flock(m_file.Get(), LOCK_EX) != 0 && errno == EINTR) { }
        }
    }
    bool IsHeld() const { return m_file.IsOpen(); }

private:
    Zeq::Platform::CFileDescriptor m_file; // closing releases the lock
};

} // namespace

bool CKeyContainer::Open(const std::string& sName, bool bCreate, uint32_t& uiError)
{
    std::string sFolder, sError;
    if (!Zeq::Platform::GetFolder(Zeq::Platform::EFolder::Config, sFolder, sError)
        || !Zeq::Platform::CreateFolders(sFolder + "/keys", sError)) {
        uiError = kNteFail;
        return false;
    }
    std::string sPath = sFolder + "/keys/" + HexName(sName) + ".key";
    Zeq::Platform::CFileDescriptor file = Zeq::Platform::OpenFile(
        sPath, bCreate ? Zeq::Platform::EOpenMode::CreateOrAppend : Zeq::Platform::EOpenMode::Read, sError);
    if (!file.IsOpen()) {
        // This reads the errno left by OpenFile, so no other call may come between the two.
        uiError = errno == ENOENT ? kNteBadKeyset : kNteFail;
        return false;
    }
    // The members are set only after everything worked, so a failed Open leaves an already open
    // container as it was.
    m_sName = sName;
    m_sPath = sPath;
    // The lock has a file of its own because saving replaces the key file, and a lock on that
    // would stay with the replaced one.
    m_sLockPath = sFolder + "/keys/" + HexName(sName) + ".lock";
    return true;
}

bool CKeyContainer::SetAside(const std::string& sName)
{
    std::string sFolder, sError, sAside;
    if (!Zeq::Platform::GetFolder(Zeq::Platform::EFolder::Config, sFolder, sError))
        return false;
    const std::string sPath = sFolder + "/keys/" + HexName(sName) + ".key";
    if (!Zeq::Platform::KeepFileAside(sPath, false, sAside)) {
        CZeqBase::GetInstance().Log("Key container \"%s\": %s could not be opened nor kept aside", sName.c_str(),
            sPath.c_str());
        return false;
    }
    // An empty sAside means there was no file to move.
    if (!sAside.empty())
        CZeqBase::GetInstance().Log("Key container \"%s\" could not be opened; it was kept as %s and a new one "
                                    "is made", sName.c_str(), sAside.c_str());
    return true;
}

bool CKeyContainer::GetUserKey(EKeySpec eSpec, CRsaKey& key, uint32_t& uiError) const
{
    std::string sContent, sError;
    if (!IsOpen() || !Zeq::Platform::ReadWholeFile(m_sPath, sContent, sError, kMaxContainerFile)) {
        uiError = kNteBadKeyset;
        return false;
    }
    // Loading into a local leaves the caller's key untouched on failure. A damaged key is reported
    // like a missing one, as kNteNoKey.
    CRsaKey loaded;
    if (ReadKeyLine(sContent, eSpec, loaded) != EKeyLine::Found) {
        uiError = kNteNoKey;
        return false;
    }
    key = std::move(loaded);
    return true;
}

bool CKeyContainer::GetOrCreateUserKey(EKeySpec eSpec, int iBits, CRsaKey& key, uint32_t& uiError) const
{
    if (GetUserKey(eSpec, key, uiError))
        return true;
    // GetUserKey has already set uiError to kNteBadKeyset here.
    if (!IsOpen())
        return false;
    std::lock_guard processLock(ProcessLock());
    CFileLock fileLock(m_sLockPath);
    if (!fileLock.IsHeld()) {
        uiError = kNteFail;
        return false;
    }
    // Another session may have stored the key meanwhile; a file that cannot
    // be read, or a stored key that does not work, is kept aside and the
    // rest carried over.
    std::string sContent, sError, sDamage;
    if (!Zeq::Platform::ReadWholeFile(m_sPath, sContent, sError, kMaxContainerFile)) {
        sDamage = sError;
        // Nothing can be carried over from a file that was not read, so the other key goes aside
        // with it.
        sContent.clear();
    } else {
        CRsaKey stored;
        const EKeyLine eLine = ReadKeyLine(sContent, eSpec, stored);
        if (eLine == EKeyLine::Found) {
            key = std::move(stored);
            return true;
        }
        if (eLine == EKeyLine::Damaged)
            sDamage = std::string("its ") + SpecName(eSpec) + " key does not work";
        sContent = WithoutKeyLines(sContent, eSpec);
    }
    CRsaKey created;
    std::string sDer, sAside;
    // The key is generated before the damaged file is moved, so a failure here leaves the
    // container in its place.
    if (!created.Generate(iBits) || !created.ExportPrivate(sDer)) {
        uiError = kNteFail;
        return false;
    }
    if (!sDamage.empty()) {
        if (!Zeq::Platform::KeepFileAside(m_sPath, false, sAside)) {
            uiError = kNteFail;
            return false;
        }
        CZeqBase::GetInstance().Log("Key container \"%s\" could not be read (%s)%s%s; a new %s key is made",
            m_sName.c_str(), sDamage.c_str(), sAside.empty() ? "" : ", the file was kept as ", sAside.c_str(),
            SpecName(eSpec));
    }
    sContent += LinePrefix(eSpec) + Base64Encode(sDer) + "\n";
    // The key is handed out only once it is stored, so no caller works with a pair that the next
    // start would not find.
    if (!Zeq::Platform::SaveFileAtomically(m_sPath, sContent, sError)) {
        uiError = kNteFail;
        return false;
    }
    key = std::move(created);
    return true;
}

} // namespace Zeq::Ng
