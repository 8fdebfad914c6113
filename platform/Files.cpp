/*
 * Opens, reads and replaces files through descriptors that close themselves, and checks names and
 * paths as plain text. An atomic save goes through Open, Write and Commit in that order, with the
 * temporary path marking that a file is still to be removed. A failure at one of these steps ends
 * in Discard, at the latest in the destructor, so the target keeps its old content until the
 * rename.
 */
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Platform {
namespace {

// Reads errno, so it must be called before another system call can change it.
std::string Reason(const std::string& sWhat, const std::string& sPath)
{
    return sWhat + " " + sPath + ": " + std::strerror(errno);
}

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", so the result can always be
// passed to open.
std::string FolderOf(const std::string& sPath)
{
    const size_t uiSlash = sPath.rfind('/');
    if (uiSlash == std::string::npos)
        return ".";
    return uiSlash == 0 ? "/" : sPath.substr(0, uiSlash);
}

} // namespace

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept
{
    // Without this test a self-move would close the descriptor and leave the object empty.
    if (this != &other) {
        Close();
        m_iFd = other.Release();
    }
    return *this;
}

int CFileDescriptor::Release()
{
    const int iFd = m_iFd;
    m_iFd = -1;
    return iFd;
}

void CFileDescriptor::Close()
{
    if (m_iFd >= 0)
        close(m_iFd);
    m_iFd = -1;
}

CFileDescriptor OpenFile(const std::string& sPath, EOpenMode eMode, std::string& sError)
{
    int iFlags = O_NOFOLLOW | O_CLOEXEC;
    switch (eMode) {
    case EOpenMode::Read:
        iFlags |= O_RDONLY;
        break;
    case EOpenMode::CreateOrTruncate:
        iFlags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case EOpenMode::CreateOrAppend:
        iFlags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
    case EOpenMode::CreateNew:
        iFlags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    // Non-blocking, so that a FIFO or device at the path cannot hold the
    // caller in open; anything but a regular file is refused then.
    int iFd;
    do {
        iFd = open(sPath.c_str(), iFlags | O_NONBLOCK, 0600);
    } while (iFd < 0 && errno == EINTR);
    if (iFd < 0) {
        sError = Reason("cannot open", sPath);
        return CFileDescriptor();
    }
    // Owned from here on, so the refusal below closes it as well.
    CFileDescriptor file(iFd);
    struct stat info
    {
    };
    if (fstat(iFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        sError = sPath + " is not a regular file";
        errno = EINVAL;
        return CFileDescriptor();
    }
    // Non-blocking mode was needed only for open; later reads and writes get the usual behaviour.
    fcntl(iFd, F_SETFL, fcntl(iFd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

bool WriteAll(int iFd, std::string_view data, std::string& sError)
{
    while (!data.empty()) {
        const ssize_t iWritten = write(iFd, data.data(), data.size());
        if (iWritten < 0) {
            if (errno == EINTR)
                continue;
            sError = std::string("write failed: ") + std::strerror(errno);
            return false;
        }
        // After 4 of 10 bytes the next pass writes the other 6.
        data.remove_prefix(static_cast<size_t>(iWritten));
    }
    return true;
}

bool ReadWholeFile(const std::string& sPath, std::string& sContent, std::string& sError, size_t uiMaxBytes)
{
    CFileDescriptor file = OpenFile(sPath, EOpenMode::Read, sError);
    if (!file.IsOpen())
        return false;
    // Collected apart, so sContent stays unchanged when reading fails.
    std::string sRead;
    // Room for the whole file at once: a large one grown by copies costs a
    // multiple of its size in copying and fresh pages.
    struct stat info {};
    if (fstat(file.Get(), &info) == 0 && info.st_size > 0)
        sRead.reserve(std::min(static_cast<size_t>(info.st_size), uiMaxBytes));
    char buffer[65536];
    for (;;) {
        const ssize_t iRead = read(file.Get(), buffer, sizeof buffer);
        if (iRead < 0) {
            if (errno == EINTR)
                continue;
            sError = Reason("cannot read", sPath);
            return false;
        }
        if (iRead == 0)
            break;
        // The size from fstat only guides the reservation; the limit is enforced here, as the file
        // may grow meanwhile. Exactly uiMaxBytes still passes.
        if (sRead.size() + static_cast<size_t>(iRead) > uiMaxBytes) {
            sError = sPath + " is larger than " + std::to_string(uiMaxBytes) + " bytes";
            return false;
        }
        sRead.append(buffer, static_cast<size_t>(iRead));
    }
    sContent = std::move(sRead);
    return true;
}

CAtomicFileWriter::~CAtomicFileWriter()
{
    Discard();
}

void CAtomicFileWriter::Discard()
{
    if (!m_sTempPath.empty()) {
        m_file.Close();
        unlink(m_sTempPath.c_str());
        m_sTempPath.clear();
    }
}

bool CAtomicFileWriter::Open(const std::string& sPath, std::string& sError)
{
    // Opening again drops an unfinished earlier file.
    Discard();
    m_sPath = sPath;
    // In the target's folder, because rename cannot cross file systems. mkostemp replaces the X's
    // in place.
    std::string sTemplate = sPath + ".XXXXXX";
    // mkostemp creates the file 0600 and exclusively, so no other file or
    // link can stand in for it.
    const int iFd = mkostemp(sTemplate.data(), O_CLOEXEC);
    if (iFd < 0) {
        sError = Reason("cannot create a temporary file for", sPath);
        return false;
    }
    m_file = CFileDescriptor(iFd);
    m_sTempPath = sTemplate;
    return true;
}

bool CAtomicFileWriter::Write(std::string_view data, std::string& sError)
{
    if (!m_file.IsOpen()) {
        sError = "no file is open";
        return false;
    }
    if (!WriteAll(m_file.Get(), data, sError)) {
        sError += " (" + m_sTempPath + ")";
        return false;
    }
    return true;
}

bool CAtomicFileWriter::Commit(std::string& sError)
{
    if (!m_file.IsOpen()) {
        sError = "no file is open";
        return false;
    }
    // Flushed before the rename; otherwise a power loss could leave the new name on incomplete
    // data.
    if (fsync(m_file.Get()) != 0) {
        sError = Reason("cannot flush", m_sTempPath);
        Discard();
        return false;
    }
    m_file.Close();
    if (rename(m_sTempPath.c_str(), m_sPath.c_str()) != 0) {
        sError = Reason("cannot replace", m_sPath);
        Discard();
        return false;
    }
    // The temporary name is gone, so Discard must have nothing left to unlink.
    m_sTempPath.clear();
    // The rename itself becomes durable with its folder.
    CFileDescriptor folder(open(FolderOf(m_sPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen())
        fsync(folder.Get());
    return true;
}

bool SaveFileAtomically(const std::string& sPath, std::string_view content, std::string& sError)
{
    CAtomicFileWriter writer;
    return writer.Open(sPath, sError) && writer.Write(content, sError) && writer.Commit(sError);
}

bool IsPlainName(std::string_view sName)
{
    // The length 3 is given because the literal contains a NUL, at which a plain conversion would
    // stop.
    return !sName.empty() && sName != "." && sName != ".."
        && sName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsContainedRelativePath(std::string_view sPath)
{
    if (sPath.empty() || sPath.front() == '/'
        || sPath.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
        return false;
    size_t uiStart = 0;
    // Whole parts are compared, so "..chat" passes. "a/.." gives "a" and then "..", which is
    // refused; <= also lets an empty last part end the loop normally.
    while (uiStart <= sPath.size()) {
        size_t uiEnd = sPath.find('/', uiStart);
        if (uiEnd == std::string_view::npos)
            uiEnd = sPath.size();
        if (sPath.substr(uiStart, uiEnd - uiStart) == "..")
            return false;
        uiStart = uiEnd + 1;
    }
    return true;
}

} // namespace Zeq::Platform
