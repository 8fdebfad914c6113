/*
 * Takes a snapshot of the names in a folder and answers from it whether a file may be there. Read
 * sets m_bRead only after the listing reached its end; otherwise the set is left empty and the
 * flag false, and MayExist then answers true.
 */
#include "client/stores/DisplayPictureListing.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace Zeq::Ng {
namespace {

std::string Folded(std::string sName)
{
    for (char& c : sName)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return sName;
}

} // namespace

void CDisplayPictureListing::Read(const std::string& sFolder, size_t uiMaxNames)
{
    m_bRead = false;
    m_names.clear();
    if (sFolder.empty())
        return;
    const int iFolder = ::open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (iFolder < 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> pDir(::fdopendir(iFolder), ::closedir);
    // The descriptor belongs to the DIR only once fdopendir succeeded, so on failure it is closed
    // by hand.
    if (pDir == nullptr) {
        ::close(iFolder);
        return;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart.
        errno = 0;
        const dirent* pEntry = ::readdir(pDir.get());
        if (pEntry == nullptr)
            break;
        if (m_names.size() == uiMaxNames) {
            m_names.clear();
            return;
        }
        m_names.insert(Folded(pEntry->d_name));
    }
    m_bRead = errno == 0;
    if (!m_bRead)
        m_names.clear();
}

bool CDisplayPictureListing::MayExist(const std::string& sPath) const
{
    if (!m_bRead)
        return true;
    const size_t uiSlash = sPath.rfind('/');
    return m_names.count(Folded(sPath.substr(uiSlash == std::string::npos ? 0 : uiSlash + 1))) != 0;
}

} // namespace Zeq::Ng
