#include "util/KeyContainer.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "util/HexText.h"
#include "util/KeyBlob.h"
#include "util/base64/Base64.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>

#include <cerrno>
#include <mutex>

namespace Zeq::Ng {

namespace {

constexpr size_t kMaxContainerFile = 64 * 1024;

const char* SpecName(EKeySpec eSpec)
{
    return eSpec == EKeySpec::KeyExchange ? "exchange" : "signature";
}

std::string HexName(const std::string& sName)
{
    std::string sHex = "c"; // never empty, even for the default container
    AppendHex(sHex, reinterpret_cast<const uint8_t*>(sName.data()), sName.size());
    return sHex;
}

// Lines "exchange=<Base64 DER>" and "signature=<Base64 DER>".
bool FindKeyLine(const std::string& sContent, EKeySpec eSpec, std::string& sDer)
{
    const std::string sPrefix = std::string(SpecName(eSpec)) + "=";
    size_t uiPos = 0;
    while (uiPos < sContent.size()) {
        size_t uiEnd = sContent.find('\n', uiPos);
        if (uiEnd == std::string::npos)
            uiEnd = sContent.size();
        std::string_view sLine(sContent.data() + uiPos, uiEnd - uiPos);
        if (sLine.starts_with(sPrefix))
            return Base64Decode(sLine.substr(sPrefix.size()), sDer);
        uiPos = uiEnd + 1;
    }
    return false;
}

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
        uiError = errno == ENOENT ? kNteBadKeyset : kNteFail;
        return false;
    }
    m_sName = sName;
    m_sPath = sPath;
    m_sLockPath = sFolder + "/keys/" + HexName(sName) + ".lock";
    return true;
}

bool CKeyContainer::SetAside(const std::string& sName)
{
    std::string sFolder, sError;
    if (!Zeq::Platform::GetFolder(Zeq::Platform::EFolder::Config, sFolder, sError))
        return false;
    const std::string sPath = sFolder + "/keys/" + HexName(sName) + ".key";
    for (int i = 0; i < 100; ++i) {
        const std::string sAside = sPath + ".damaged" + (i == 0 ? std::string() : "." + std::to_string(i));
        if (::renameat2(AT_FDCWD, sPath.c_str(), AT_FDCWD, sAside.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == ENOENT)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool CKeyContainer::GetUserKey(EKeySpec eSpec, CRsaKey& key, uint32_t& uiError) const
{
    std::string sContent, sError, sDer;
    if (!IsOpen() || !Zeq::Platform::ReadWholeFile(m_sPath, sContent, sError, kMaxContainerFile)) {
        uiError = kNteBadKeyset;
        return false;
    }
    CRsaKey loaded;
    if (!FindKeyLine(sContent, eSpec, sDer) || !loaded.ImportPrivate(sDer)) {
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
    if (!IsOpen())
        return false;
    std::lock_guard processLock(ProcessLock());
    CFileLock fileLock(m_sLockPath);
    if (!fileLock.IsHeld()) {
        uiError = kNteFail;
        return false;
    }
    if (GetUserKey(eSpec, key, uiError))
        return true;
    CRsaKey created;
    std::string sDer, sContent, sError;
    if (!created.Generate(iBits) || !created.ExportPrivate(sDer)) {
        uiError = kNteFail;
        return false;
    }
    Zeq::Platform::ReadWholeFile(m_sPath, sContent, sError, kMaxContainerFile);
    if (!sContent.empty() && sContent.back() != '\n')
        sContent += '\n';
    sContent += std::string(SpecName(eSpec)) + "=" + Base64Encode(sDer) + "\n";
    if (!Zeq::Platform::SaveFileAtomically(m_sPath, sContent, sError)) {
        uiError = kNteFail;
        return false;
    }
    key = std::move(created);
    return true;
}

} // namespace Zeq::Ng
