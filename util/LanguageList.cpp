/*
 * Builds the list from a folder scan and one optional custom file, then answers lookups by
 * position or by path. Refresh empties both containers, asks the factory for a reader and hands
 * each file with a valid header to Append, which fills the vector and the path map together so
 * that their numbers agree. Lookups see only what the last Refresh left, so they find nothing
 * before the first one.
 */
#include "util/LanguageList.h"

#include "framework/messaging/MemDbsString.h"
#include "util/FileVersion.h"

#include <algorithm>
#include <filesystem>

namespace Zeq::Ng {

namespace {

std::string ProgramFolder()
{
    std::string sExe = GetOwnExecutablePath();
    size_t uiSlash = sExe.rfind('/');
    return uiSlash == std::string::npos ? std::string(".") : sExe.substr(0, uiSlash);
}

// Names of the regular "*.lang" files of the folder, sorted so the list does
// not depend on the order of the directory.
std::vector<std::string> LanguageFiles(const std::string& sFolder)
{
    std::vector<std::string> files;
    std::error_code error;
    // The error_code forms do not throw: a folder that is missing or cannot be read ends the loop,
    // and the names found so far are kept.
    for (std::filesystem::directory_iterator it(sFolder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string sName = it->path().filename().string();
        // The length test leaves out a file named just ".lang".
        if (sName.size() > 5 && sName.ends_with(".lang"))
            files.push_back(std::move(sName));
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

CLanguageList::CLanguageList(std::string sFolder, LanguageHeaderReaderFactory makeReader)
    : m_sFolder(std::move(sFolder))
    , m_makeReader(std::move(makeReader))
{
}

std::string CLanguageList::PathKey(const std::string& sPath)
{
    std::string sKey = sPath.substr(0, kPathKeyLength);
    for (char& c : sKey)
        c = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
    return sKey;
}

void CLanguageList::Append(std::string sName, std::string sPath)
{
    // The size before the push is the new entry's position, so the first entry gets 0.
    TLanguageEntry entry {std::move(sName), std::move(sPath), static_cast<int32_t>(m_entries.size())};
    // Assignment rather than insert: a later entry with the same key replaces the earlier one
    // here, while the vector keeps both.
    m_byPath[PathKey(entry.sPath)] = entry;
    m_entries.push_back(std::move(entry));
}

void CLanguageList::Refresh(const std::string& sCustomPath)
{
    m_entries.clear();
    m_byPath.clear();
    std::string sFolder = m_sFolder.empty() ? ProgramFolder() : m_sFolder;
    std::unique_ptr<ILanguageHeaderReader> pReader = m_makeReader();
    if (!pReader)
        return;
    for (const std::string& sFile : LanguageFiles(sFolder)) {
        // Counts accepted entries, so files with a bad header do not use up the 99 places.
        if (GetCount() >= kMaxFolderEntries)
            break;
        std::string sPath = sFolder + "/" + sFile;
        // One reader serves every file, so the name has to be taken before the next ReadHeader.
        if (pReader->ReadHeader(sPath))
            Append(pReader->GetLanguageName(), sPath);
    }
    if (!sCustomPath.empty() && pReader->ReadHeader(sCustomPath))
        Append("Custom language file (" + pReader->GetLanguageName() + ")", sCustomPath);
}

bool CLanguageList::GetName(int iIndex, std::string& sName) const
{
    if (iIndex < 0 || iIndex >= GetCount())
        return false;
    sName = m_entries[static_cast<size_t>(iIndex)].sName;
    return true;
}

bool CLanguageList::GetPath(int iIndex, std::string& sPath) const
{
    if (iIndex < 0 || iIndex >= GetCount())
        return false;
    sPath = m_entries[static_cast<size_t>(iIndex)].sPath;
    return true;
}

bool CLanguageList::FindByPath(const std::string& sPath, int& iNumber) const
{
    auto it = m_byPath.find(PathKey(sPath));
    if (it == m_byPath.end())
        return false;
    iNumber = it->second.iNumber;
    return true;
}

} // namespace Zeq::Ng
