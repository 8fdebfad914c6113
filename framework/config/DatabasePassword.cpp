/*
 * Finds the database password, first in the environment and then in a private file, and offers the
 * file reader for other secrets too. ReadDatabasePassword leaves the file case wholly to
 * ReadSecretFile. Both clear the output before anything can fail, so an earlier secret never
 * survives a failed call.
 */
#include "framework/config/DatabasePassword.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng::Configuration {

bool ReadDatabasePassword(std::string& sPassword, std::string& sError)
{
    sPassword.clear();
    // A variable that is set but empty still counts: the password is then empty and the file is
    // not looked at.
    if (const char* pszPassword = std::getenv(kDatabasePasswordVariable)) {
        sPassword = pszPassword;
        return true;
    }
    std::string sFolder;
    if (!Platform::GetFolder(Platform::EFolder::Config, sFolder, sError)) {
        return false;
    }
    return ReadSecretFile(sFolder + "/" + kDatabasePasswordFile, true, sPassword, sError);
}

bool ReadSecretFile(const std::string& sPath, bool bMayBeMissing, std::string& sSecret, std::string& sError)
{
    sSecret.clear();
    // With O_NOFOLLOW a symbolic link as the last path component fails with an error other than
    // ENOENT, so it is refused even when the file may be missing.
    const int fd = open(sPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT && bMayBeMissing) {
            return true;
        }
        sError = "Cannot open " + sPath;
        return false;
    }
    struct stat st
    {
    };
    // The checks use the open descriptor, not the path, so the file checked is the file read. Mode
    // 0600 & 077 gives 0 and passes; 0640 & 077 gives 040 and is refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        sError = sPath + " must be a file of this user that no one else can read or write";
        return false;
    }
    char buffer[1024];
    const ssize_t iRead = read(fd, buffer, sizeof(buffer));
    close(fd);
    if (iRead < 0) {
        sError = "Cannot read " + sPath;
        return false;
    }
    sSecret.assign(buffer, static_cast<size_t>(iRead));
    // Cutting at either character handles both line endings: "abc\r\n" gives "abc". Text without a
    // line end is kept whole.
    const size_t uiEnd = sSecret.find_first_of("\r\n");
    if (uiEnd != std::string::npos) {
        sSecret.erase(uiEnd);
    }
    return true;
}

} // namespace Zeq::Ng::Configuration
