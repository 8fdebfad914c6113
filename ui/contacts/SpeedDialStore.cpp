/*
 * Keeps two tables that mirror each other, number to contact and contact to number, and carries
 * them to and from the user's file. Load sets the user name, from which the file path is built,
 * then fills the tables from the registry or the file. Both sources pass through AddEntry with
 * saving off, so its checks hold for stored data as for new entries. Save writes the number table
 * alone, since the contact table can be rebuilt from it. The guard carries a read problem from
 * Load to the next Save.
 */
#include "ui/contacts/SpeedDialStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>

#include "client/stores/Contact.h"
#include "client/stores/ContactStore.h"
#include "client/stores/FileNameEncoding.h"
#include "client/stores/TextFileLines.h"
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "platform/TextCodec.h"
#include "ui/app/base/AppFolders.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {

namespace {

constexpr const char* kRegistrySection = "SpeedDial";

bool IsKey(const std::string& sText)
{
    // The length counts bytes, not letters: a name of 21 two-byte UTF-8 letters has 42 bytes and
    // is refused.
    return !sText.empty() && sText.size() <= CSpeedDialStore::kMaxKeyLength
        && sText.find('\0') == std::string::npos;
}

// "user name;kind" split at the ';' at uiSemicolon; without one the whole
// text is the user name, kind 0.
bool SplitBindingAt(std::string_view text, size_t uiSemicolon, std::string& sUserName, uint32_t& uiKind)
{
    uiKind = 0;
    if (uiSemicolon == std::string_view::npos) {
        sUserName = std::string(text);
        return true;
    }
    sUserName = std::string(text.substr(0, uiSemicolon));
    // The user name is already set when a bad kind makes this false, so callers must not use it
    // then.
    return ReadUnsigned32(text.substr(uiSemicolon + 1), uiKind, INT32_MAX);
}

// The registry's binding splits at the first ';'.
bool SplitBinding(std::string_view text, std::string& sUserName, uint32_t& uiKind)
{
    return SplitBindingAt(text, text.find(';'), sUserName, uiKind);
}

// The file's binding splits at the last ';': a contact's name may hold one, a
// kind never does.
bool SplitFileBinding(std::string_view text, std::string& sUserName, uint32_t& uiKind)
{
    // "a=b;c;;1" gives the user name "a=b;c;" and kind 1; a split at the first ';' would lose part
    // of the name.
    return SplitBindingAt(text, text.rfind(';'), sUserName, uiKind);
}

// Whether a line of the file brings the binding back as it was: no line
// end, no '=' in the number (the first one ends it) and no blank at its
// start (lines are trimmed).
bool FitsTheFile(const std::string& sNumber, const std::string& sUserName)
{
    // Blanks elsewhere survive because '=' or ";kind" follows them: number "6 " with user " pat"
    // is written as "6 = pat;3" and reads back the same. A number "1=2" would come back as number
    // 1.
    const auto hasLineEnd = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    return !hasLineEnd(sNumber) && !hasLineEnd(sUserName) && sNumber.find('=') == std::string::npos
        && !TrimBlanks(sNumber.substr(0, 1)).empty();
}

} // namespace

void CSpeedDialStore::Load(const std::string& sUserName)
{
    if (sUserName.empty())
        return;
    // Must come before the name is set, because Clear wipes the name as well. An empty name
    // returned earlier and leaves the former user's bindings loaded.
    Clear();
    m_sUserName = sUserName;
    std::replace(m_sUserName.begin(), m_sUserName.end(), '*', '@');
    std::string sPath;
    struct stat info {};
    // lstat does not follow links, so a link in the file's place counts as a file even if its
    // target is gone.
    const bool bFile = GetFilePath(sPath) && ::lstat(sPath.c_str(), &info) == 0;
    // A file the older form replaces unread is kept beside it, not lost.
    if (bFile)
        m_guard.SetReadProblem("the settings' older form took its place");
    // The import saves at once, so the guard had to hold its reason before this call.
    if (ImportRegistry())
        return;
    // Nothing was imported, so the reason set above no longer applies.
    m_guard.SetReadProblem("");
    std::string sError;
    // The next save keeps the file aside and says why.
    if (bFile && !ReadFile(sPath, sError))
        m_guard.SetReadProblem(sError);
}

bool CSpeedDialStore::ImportRegistry()
{
    CRegistryKey app;
    CRegistryKey section;
    if (!app.OpenAppKey() || !section.OpenSubKey(app, kRegistrySection))
        return false;
    // The value's name is padded to two digits but the number is not: SpeedDial05 binds "5". If
    // two values name the same contact and kind, the higher index wins, as AddEntry drops the
    // earlier number.
    for (int i = 0; i < kRegistryNumbers; ++i) {
        char szName[32];
        std::snprintf(szName, sizeof(szName), "SpeedDial%.2d", i);
        const std::string sValue = section.GetStringDefault(szName, "");
        std::string sContact;
        uint32_t uiKind = 0;
        if (sValue.empty())
            continue;
        if (!SplitBinding(sValue, sContact, uiKind) || !AddEntry(sContact, uiKind, std::to_string(i), false))
            CZeqBase::GetInstance().Log("CSpeedDialStore::Load - %s is no binding", szName);
    }
    section.Close();
    // The older form goes only once its bindings are in the file.
    if (Save() && !app.DeleteSubKey(kRegistrySection))
        CZeqBase::GetInstance().Log("CSpeedDialStore::Load - the registry's older form could not be deleted");
    // True even if the save failed: the tables then hold the registry's bindings, the section
    // stays, and the next Load imports it again.
    return true;
}

// Resetting the guard keeps one user's read problem from being applied to the next user's file.
void CSpeedDialStore::Clear()
{
    m_numbers.Clear();
    m_contacts.Clear();
    m_sUserName.clear();
    m_guard.Reset();
}

bool CSpeedDialStore::GetFilePath(std::string& sPath) const
{
    std::string sFolder;
    // Without a path the store still binds in memory; Save is what fails.
    return !m_sUserName.empty() && GetAppDataFolder(sFolder)
        && BuildPathInFolder(sFolder, "SpeedDial_", m_sUserName, ".dat", sPath);
}

bool CSpeedDialStore::ReadFile(const std::string& sPath, std::string& sError)
{
    std::string sContent;
    if (!Platform::ReadWholeFile(sPath, sContent, sError, kMaxFileBytes))
        return false;
    return ReadContent(sContent, sError);
}

bool CSpeedDialStore::ReadContent(std::string_view content, std::string& sError)
{
    sError.clear();
    // Every line is written with its end: a last line without one was cut
    // short, and what it still holds may name another contact or number.
    const size_t uiEnd = content.find_last_of("\r\n");
    // For "1=good;1\r\n2=car" this keeps the first 10 of 15 bytes; "2=car" would otherwise bind a
    // user "car" with kind 0. Content without any line end yields no lines.
    const std::string_view whole = uiEnd == std::string_view::npos ? std::string_view() : content.substr(0, uiEnd + 1);
    for (CTextFileLines lines(whole); lines.Next();) {
        // Lines of older versions are Windows-1252.
        const std::string sLine = Platform::AnsiToUtf8(TrimBlanks(lines.Line()));
        const std::string_view line = sLine;
        if (line.empty())
            continue;
        const char* pszProblem = nullptr;
        // The first '=' ends the number, so later ones belong to the user name.
        const size_t uiEquals = line.find('=');
        std::string sContact;
        uint32_t uiKind = 0;
        if (uiEquals == std::string_view::npos || uiEquals == 0)
            pszProblem = "no number before '='";
        else if (!SplitFileBinding(line.substr(uiEquals + 1), sContact, uiKind))
            pszProblem = "kind out of range";
        else if (sContact.empty())
            pszProblem = "no user name";
        else if (!AddEntry(sContact, uiKind, std::string(line.substr(0, uiEquals)), false))
            pszProblem = "number or user name longer than 40 characters or holding a zero byte";
        // Reading goes on after a bad line, but the first problem is the one reported. AddEntry
        // has already bound a good line as the last test of the chain above.
        if (pszProblem != nullptr && sError.empty())
            sError = "line " + std::to_string(lines.Number()) + ": " + pszProblem;
    }
    // Empty content passes, as both sizes are 0; Save writes just that when no binding is left.
    if (sError.empty() && whole.size() != content.size())
        sError = "the last line is cut short";
    return sError.empty();
}

bool CSpeedDialStore::Save()
{
    std::string sPath;
    if (!GetFilePath(sPath))
        return false;
    std::string sLog;
    // Asked before writing, because the save below replaces whatever is at the path, including
    // lines that could not be read. The log text may be set even when writing is allowed.
    const bool bMayWrite = m_guard.PrepareSave(sPath, sLog);
    if (!sLog.empty())
        CZeqBase::GetInstance().Log("CSpeedDialStore::Save - %s", sLog.c_str());
    if (!bMayWrite)
        return false;
    std::string sText;
    std::string sNumber;
    TBinding binding;
    // The line end after the last binding is needed too: ReadContent drops a last line without
    // one.
    for (int32_t r = m_numbers.GetFirst(sNumber, binding); r != 0; r = m_numbers.GetNext(sNumber, binding))
        sText.append(sNumber).append("=").append(binding.sUserName).append(";").append(
            std::to_string(binding.uiKind)).append("\r\n");
    std::string sError;
    if (Platform::SaveFileAtomically(sPath, sText, sError))
        return true;
    CZeqBase::GetInstance().Log("CSpeedDialStore::Save - %s: %s", sPath.c_str(), sError.c_str());
    return false;
}

bool CSpeedDialStore::AddEntry(const std::string& sUserName, uint32_t uiKind, const std::string& sNumber, bool bSave)
{
    // Checked before either table changes, so a refused entry leaves the old bindings intact.
    if (!IsKey(sNumber) || !IsKey(sUserName) || !FitsTheFile(sNumber, sUserName))
        return false;
    // One number per contact and one contact per number.
    TBinding old;
    // With 7 bound to B and 8 to A, binding 7 to A first removes B's entry here, then A's old
    // number 8 below. Skipping either step would leave the tables disagreeing.
    if (m_numbers.Get(sNumber, old) != 0)
        m_contacts.Delete({old.sUserName, old.uiKind});
    std::string sOldNumber;
    if (m_contacts.Get({sUserName, uiKind}, sOldNumber) != 0)
        m_numbers.Delete(sOldNumber);
    m_numbers.Insert(sNumber, {sUserName, uiKind});
    m_contacts.Insert({sUserName, uiKind}, sNumber);
    // The result is not passed on: true means bound in memory, not written to disk.
    if (bSave)
        Save();
    return true;
}

void CSpeedDialStore::RemoveByNumber(const std::string& sNumber)
{
    TBinding binding;
    // The binding is fetched before the delete because it supplies the key for the other table.
    if (IsKey(sNumber) && m_numbers.Get(sNumber, binding) != 0) {
        m_numbers.Delete(sNumber);
        m_contacts.Delete({binding.sUserName, binding.uiKind});
    }
    Save();
}

void CSpeedDialStore::RemoveByContact(const std::string& sUserName, uint32_t uiKind)
{
    std::string sNumber;
    if (IsKey(sUserName) && m_contacts.Get({sUserName, uiKind}, sNumber) != 0) {
        m_contacts.Delete({sUserName, uiKind});
        m_numbers.Delete(sNumber);
    }
    // Runs even when nothing was bound, so the file is written again in that case too.
    Save();
}

bool CSpeedDialStore::GetByNumber(const std::string& sNumber, std::string& sUserName, uint32_t& uiKind)
{
    TBinding binding;
    // On failure both outputs keep the caller's values.
    if (!IsKey(sNumber) || m_numbers.Get(sNumber, binding) == 0)
        return false;
    sUserName = binding.sUserName;
    uiKind = binding.uiKind;
    return true;
}

bool CSpeedDialStore::FindContactByNumber(CContactStore& contacts, const std::string& sNumber, TContact& contact)
{
    std::string sUserName;
    uint32_t uiKind = 0;
    if (!GetByNumber(sNumber, sUserName, uiKind))
        return false;
    // False here means the number is bound but its contact is not in the contact store;
    // GetByNumber tells the two cases apart.
    if (uiKind != 0)
        return contacts.Find(sUserName, uiKind, contact);
    // If an account and a phone contact share the name, the account wins.
    for (uint32_t uiTry : {TContact::kAccount, TContact::kPhone}) {
        if (contacts.Find(sUserName, uiTry, contact))
            return true;
    }
    return false;
}

std::string CSpeedDialStore::GetNumberForContact(const std::string& sUserName, uint32_t uiKind)
{
    std::string sNumber;
    if (!IsKey(sUserName))
        return {};
    // The exact kind goes first. A line "12=alice" gives 12 for alice of kind 1 or 2, while
    // "8=carl;1" gives nothing for carl of kind 2.
    if (m_contacts.Get({sUserName, uiKind}, sNumber) != 0 || m_contacts.Get({sUserName, 0}, sNumber) != 0)
        return sNumber;
    return {};
}

} // namespace Zeq::Ng
