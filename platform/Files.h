#pragma once
// Files the program writes for itself: created 0600, never through a
// symbolic link (O_NOFOLLOW) and never inherited by started programs
// (O_CLOEXEC). A file of user data is replaced atomically: written to a
// temporary file beside it, flushed to disk and renamed over the old one, so
// a crash leaves either the old or the new file, never a mix.
// Any thread may call; one object is used by one thread at a time.
#include <cstddef>
#include <string>
#include <string_view>

namespace Zeq::Platform {

// Owns a file descriptor and closes it.
class CFileDescriptor
{
public:
    CFileDescriptor() = default;
    explicit CFileDescriptor(int iFd)
        : m_iFd(iFd)
    {
    }
    ~CFileDescriptor() { Close(); }
    CFileDescriptor(CFileDescriptor&& other) noexcept
        : m_iFd(other.Release())
    {
    }
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept;
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_iFd; }
    bool IsOpen() const { return m_iFd >= 0; }
    int Release();
    void Close();

private:
    int m_iFd = -1;
};

enum class EOpenMode {
    Read,
    CreateOrTruncate,
    CreateOrAppend,
    CreateNew, // fails when the file exists
};

// Opens with O_NOFOLLOW|O_CLOEXEC; a created file gets 0600. Never waits in
// open: anything but a regular file (a FIFO, a device) is refused. Not open
// on failure, with the reason in sError.
CFileDescriptor OpenFile(const std::string& sPath, EOpenMode eMode, std::string& sError);

// Writes all bytes, resuming after partial writes and interruptions.
bool WriteAll(int iFd, std::string_view data, std::string& sError);

// Reads a whole regular file; refused when it is larger than uiMaxBytes.
bool ReadWholeFile(const std::string& sPath, std::string& sContent, std::string& sError,
    size_t uiMaxBytes = static_cast<size_t>(1) << 30);

// Replaces a file through a temporary file beside it. Until Commit succeeds
// the old file stays as it was; an object ended without Commit removes its
// temporary file.
class CAtomicFileWriter
{
public:
    CAtomicFileWriter() = default;
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    bool Open(const std::string& sPath, std::string& sError);
    bool Write(std::string_view data, std::string& sError);
    // Flushes the data to disk and renames it over the target.
    bool Commit(std::string& sError);

private:
    void Discard();

    std::string m_sPath;
    std::string m_sTempPath;
    CFileDescriptor m_file;
};

// The whole content through a CAtomicFileWriter.
bool SaveFileAtomically(const std::string& sPath, std::string_view content, std::string& sError);

// True for a name that may stand for one file inside a folder: not empty, not
// "." or "..", and without '/', '\\' or a NUL byte.
bool IsPlainName(std::string_view sName);

// True for a relative path that stays inside its folder: not empty, not
// absolute, no ".." part, no '\\' or NUL byte.
bool IsContainedRelativePath(std::string_view sPath);

} // namespace Zeq::Platform
