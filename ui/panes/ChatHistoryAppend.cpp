/*
 * Adds a line to a history file by overwriting its closing tag with the new message and a new
 * closing tag, so the cost does not grow with the file. ReadLayout decides whether the file has
 * the expected form and gathers the offsets. A journal beside the file records how to return to
 * the old state; it is on disk before the first byte changes and goes once the new bytes are
 * flushed. RecoverChatHistoryAppend uses a leftover journal to undo a partial append, and must run
 * before the next append. When the new id has another length than the old, the file is copied and
 * replaced instead, without a journal.
 */
#include "ui/panes/ChatHistoryAppend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "ui/panes/ChatHistory.h"

namespace Zeq::Ng {
namespace {

// Eight bytes that must match exactly; a file with a line feed after the closing tag, for
// instance, counts as another layout.
constexpr std::string_view kLogEnd = "\r\n</Log>";
// The leading space keeps a longer attribute name with the same ending from matching.
constexpr std::string_view kIdAttribute = " LastHistoryID=\"";
// The prologue and the Log start tag lie in this much of the file's start.
constexpr size_t kHeadBytes = 64 * 1024;
constexpr size_t kCopyBytes = 1024 * 1024;
// Enough for a full journal: with 64-bit numbers at their longest it takes 200 bytes. A longer
// file is not read as a journal.
constexpr size_t kJournalBytes = 256;
constexpr std::string_view kJournalMark = "chat-history-journal";
// The bytes before the closing tag that an undo checks are still there.
constexpr size_t kGuardBytes = 4096;

// Reads errno as it stands, so call it right after the failed call, before another one can change
// it.
std::string Reason(std::string_view sWhat, const std::string& sPath)
{
    return std::string(sWhat) + " " + sPath + ": " + std::strerror(errno);
}

// "h.xml-journal" gives ".", "/h" gives "/" and "/d/h" gives "/d".
std::string FolderOfJournal(const std::string& sPath)
{
    const size_t slash = sPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : sPath.substr(0, slash);
}

// A regular file opened for reading and writing, never through a link.
Platform::CFileDescriptor OpenForUpdate(const std::string& sPath, std::string& sError)
{
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
    // waiting on a special file before fstat can reject it.
    Platform::CFileDescriptor file(::open(sPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        sError = file.IsOpen() ? "not a regular file: " + sPath : Reason("cannot open", sPath);
        return {};
    }
    return file;
}

// All or nothing: reaching the end of the file before uiBytes is a failure, although errno is then
// not set. On success sOut holds exactly uiBytes.
bool ReadAt(int iFd, std::string& sOut, size_t uiBytes, off_t offset)
{
    sOut.resize(uiBytes);
    size_t uiDone = 0;
    while (uiDone < uiBytes) {
        const ssize_t iRead = ::pread(iFd, sOut.data() + uiDone, uiBytes - uiDone, offset + static_cast<off_t>(uiDone));
        if (iRead < 0 && errno == EINTR)
            continue;
        if (iRead <= 0)
            return false;
        uiDone += static_cast<size_t>(iRead);
    }
    return true;
}

// A failure can leave part of the data in the file, which is why the append needs its journal.
bool WriteAt(int iFd, std::string_view data, off_t offset)
{
    size_t uiDone = 0;
    while (uiDone < data.size()) {
        const ssize_t iWritten =
            ::pwrite(iFd, data.data() + uiDone, data.size() - uiDone, offset + static_cast<off_t>(uiDone));
        if (iWritten < 0 && errno == EINTR)
            continue;
        if (iWritten <= 0)
            return false;
        uiDone += static_cast<size_t>(iWritten);
    }
    return true;
}

// A new or removed name lasts only once its folder is flushed.
bool SyncFolder(const std::string& sPath)
{
    Platform::CFileDescriptor folder(::open(FolderOfJournal(sPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.IsOpen() && ::fsync(folder.Get()) == 0;
}

bool RemoveJournal(const std::string& sJournal, std::string& sError)
{
    // A journal that is already gone counts as removed. The folder flush matters: if the name came
    // back after a crash, the next recovery would take out a line that had been reported as kept.
    if (::unlink(sJournal.c_str()) != 0 && errno != ENOENT) {
        sError = Reason("cannot remove", sJournal);
        return false;
    }
    return SyncFolder(sJournal);
}

// Where the file as this writer lays it out keeps its LastHistoryID.
struct TLayout
{
    // The size when the layout was read; the offsets of the closing tag and the journal's sizes
    // derive from it.
    size_t uiSize = 0;
    // The offset of the first digit, just after the opening quote.
    size_t uiIdOffset = 0;
    // Kept as text, since its length decides between the in-place append and the copy.
    std::string sLastId;
    size_t uiHeadEnd = 0; // after the Log start tag
    // What an append leaves alone and its undo finds again: the file, the
    // bytes before the id and those from uiGuardFrom to the closing tag.
    dev_t device = 0;
    ino_t inode = 0;
    size_t uiGuardFrom = 0;
    uint64_t uiGuard = 0;
};

// Passing the hash of one piece as uiHash continues it over the next, as if both were one string.
// The cast keeps bytes above 0x7F from being sign-extended into the upper bits.
uint64_t Fnv1a(std::string_view data, uint64_t uiHash = 14695981039346656037ULL)
{
    for (const char c : data) {
        uiHash ^= static_cast<unsigned char>(c);
        uiHash *= 1099511628211ULL;
    }
    return uiHash;
}

// The guard of the bytes before the id and of the stretch before the
// closing tag; false when they cannot be read.
bool ReadGuard(int iFd, size_t uiIdOffset, size_t uiGuardFrom, size_t uiLogEnd, uint64_t& uiGuard)
{
    // Needs uiGuardFrom <= uiLogEnd, or the length would wrap. The order, head before tail, must
    // stay the same as in ReadLayout, or no journal would match its file.
    std::string sHead;
    std::string sTail;
    if (!ReadAt(iFd, sHead, uiIdOffset, 0)
        || !ReadAt(iFd, sTail, uiLogEnd - uiGuardFrom, static_cast<off_t>(uiGuardFrom)))
        return false;
    uiGuard = Fnv1a(sTail, Fnv1a(sHead));
    return true;
}

bool IsCanonicalNumber(std::string_view sDigits)
{
    // "0" and "42" pass; "007", an empty value and "2147483648" do not. Without leading zeros, the
    // length in the file can be compared with that of std::to_string.
    if (sDigits.empty() || sDigits.size() > 10 || (sDigits.size() > 1 && sDigits[0] == '0'))
        return false;
    long long llValue = 0;
    const auto result = std::from_chars(sDigits.data(), sDigits.data() + sDigits.size(), llValue);
    return result.ec == std::errc() && result.ptr == sDigits.data() + sDigits.size() && llValue <= INT32_MAX;
}

bool ReadLayout(int iFd, TLayout& layout)
{
    struct stat info {};
    if (::fstat(iFd, &info) != 0)
        return false;
    layout.uiSize = static_cast<size_t>(info.st_size);
    layout.device = info.st_dev;
    layout.inode = info.st_ino;
    std::string sHead;
    if (!ReadAt(iFd, sHead, std::min(layout.uiSize, kHeadBytes), 0) || !sHead.starts_with(kChatHistoryPrologue)
        || sHead.compare(kChatHistoryPrologue.size(), 5, "<Log ") != 0)
        return false;
    // The writer escapes ">" in values, so the first one ends the start tag. A tag that runs past
    // the head is not found and the file counts as another layout.
    const size_t uiTagEnd = sHead.find('>', kChatHistoryPrologue.size());
    if (uiTagEnd == std::string::npos || sHead[uiTagEnd - 1] == '/')
        return false;
    // Values escape their quotes: the attribute's name cannot be inside one.
    const std::string_view sTag = std::string_view(sHead).substr(0, uiTagEnd);
    const size_t uiName = sTag.find(kIdAttribute, kChatHistoryPrologue.size());
    if (uiName == std::string_view::npos)
        return false;
    layout.uiIdOffset = uiName + kIdAttribute.size();
    const size_t uiIdEnd = sTag.find('"', layout.uiIdOffset);
    if (uiIdEnd == std::string_view::npos)
        return false;
    layout.sLastId = sTag.substr(layout.uiIdOffset, uiIdEnd - layout.uiIdOffset);
    layout.uiHeadEnd = uiTagEnd + 1;
    // The head and the closing tag must fit without overlap, which keeps the subtractions below
    // from wrapping.
    if (!IsCanonicalNumber(layout.sLastId) || layout.uiSize < layout.uiHeadEnd + kLogEnd.size())
        return false;
    const size_t uiLogEnd = layout.uiSize - kLogEnd.size();
    // For a size of 10000 and a head end of 200 the closing tag starts at 9992 and the guard at
    // 9992 - 4096 = 5896. With a size of 1000 only 792 bytes lie between, so the guard starts at
    // 200.
    layout.uiGuardFrom = uiLogEnd - std::min(kGuardBytes, uiLogEnd - layout.uiHeadEnd);
    std::string sTail;
    if (!ReadAt(iFd, sTail, layout.uiSize - layout.uiGuardFrom, static_cast<off_t>(layout.uiGuardFrom))
        || !sTail.ends_with(kLogEnd))
        return false;
    sTail.resize(sTail.size() - kLogEnd.size());
    // The id is left out because an append may change it; the guard must hold before and after.
    layout.uiGuard = Fnv1a(sTail, Fnv1a(std::string_view(sHead).substr(0, layout.uiIdOffset)));
    return true;
}

// The file copied with a longer LastHistoryID and the new line, replacing it
// atomically.
bool CopyWithNewId(
    int iFd, const std::string& sPath, const TLayout& layout, const std::string& sNewId, std::string_view sAdded,
    std::string& sError)
{
    Platform::CAtomicFileWriter writer;
    std::string sChunk;
    // The copy is made of the bytes up to the id, the new id, the bytes after the old id up to the
    // closing tag, and sAdded, which brings its own closing tag.
    if (!writer.Open(sPath, sError) || !ReadAt(iFd, sChunk, layout.uiIdOffset, 0) || !writer.Write(sChunk, sError)
        || !writer.Write(sNewId, sError))
        return false;
    const size_t uiEnd = layout.uiSize - kLogEnd.size();
    // ReadAt sizes sChunk to the bytes asked for, so the step is the length just copied, at most 1
    // MiB.
    for (size_t uiAt = layout.uiIdOffset + layout.sLastId.size(); uiAt < uiEnd; uiAt += sChunk.size()) {
        if (!ReadAt(iFd, sChunk, std::min(kCopyBytes, uiEnd - uiAt), static_cast<off_t>(uiAt))) {
            sError = Reason("cannot read", sPath);
            return false;
        }
        if (!writer.Write(sChunk, sError))
            return false;
    }
    return writer.Write(sAdded, sError) && writer.Commit(sError);
}

} // namespace

std::string ChatHistoryJournalPath(const std::string& sPath)
{
    return sPath + "-journal";
}

// True means the caller may go on: there was no journal, it was of no use, or the undo is done.
// False means that the undo failed or the journal could not be removed, and nothing should be
// appended.
bool RecoverChatHistoryAppend(const std::string& sPath, std::string& sError)
{
    const std::string sJournal = ChatHistoryJournalPath(sPath);
    std::string sText;
    std::string sIgnored;
    // An unreadable or overlong journal is removed; a missing one is the normal case.
    if (!Platform::ReadWholeFile(sJournal, sText, sIgnored, kJournalBytes)) {
        struct stat info {};
        return ::lstat(sJournal.c_str(), &info) != 0 || RemoveJournal(sJournal, sError);
    }
    // A journal cut short was never complete: the file was not touched yet.
    std::istringstream in(sText);
    std::string sMark, sEnd, sOldId;
    size_t uiOldSize = 0;
    size_t uiIdOffset = 0;
    size_t uiNewSize = 0;
    dev_t device = 0;
    ino_t inode = 0;
    size_t uiHeadBytes = 0;
    size_t uiGuardFrom = 0;
    uint64_t uiGuard = 0;
    // The fields stand in the order the append writes them, only the guard in hexadecimal. The
    // final "end" shows that none was cut off, and the size check keeps uiLogEnd from wrapping.
    if (!(in >> sMark >> uiOldSize >> uiIdOffset >> sOldId >> uiNewSize >> device >> inode >> uiHeadBytes
            >> uiGuardFrom >> std::hex >> uiGuard >> sEnd)
        || sMark != kJournalMark || sEnd != "end" || uiOldSize < kLogEnd.size() || !IsCanonicalNumber(sOldId))
        return RemoveJournal(sJournal, sError);
    Platform::CFileDescriptor file = OpenForUpdate(sPath, sError);
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0)
        return RemoveJournal(sJournal, sError);
    // The undo is for the file the append wrote and nothing else wrote
    // since: another file in its place, or one another program changed
    // after the crash, is left as it is.
    const size_t uiLogEnd = uiOldSize - kLogEnd.size();
    const size_t uiFoundSize = static_cast<size_t>(info.st_size);
    uint64_t uiFound = 0;
    // The range checks must precede ReadGuard, which subtracts and allocates by these values. With
    // an old size of 1000 and 300 added bytes the new size is 1000 - 8 + 300 = 1292; a partial
    // append leaves a size from 1000 to 1292.
    if (info.st_dev != device || info.st_ino != inode || uiFoundSize < uiOldSize || uiFoundSize > uiNewSize
        || uiHeadBytes > kHeadBytes || uiGuardFrom > uiLogEnd || uiLogEnd - uiGuardFrom > kGuardBytes
        || !ReadGuard(file.Get(), uiHeadBytes, uiGuardFrom, uiLogEnd, uiFound) || uiFound != uiGuard) {
        CZeqBase::GetInstance().Log(
            "Chat history: %s changed after a line was cut short; it was left as it is", sPath.c_str());
        return RemoveJournal(sJournal, sError);
    }
    // Each step can be repeated: after a crash in the middle the journal is still there, the
    // guarded bytes are unchanged and the same values are written again. An id offset of 0 means
    // the id was not changed.
    if (::ftruncate(file.Get(), static_cast<off_t>(uiOldSize)) != 0
        || !WriteAt(file.Get(), kLogEnd, static_cast<off_t>(uiLogEnd))
        || (uiIdOffset != 0 && !WriteAt(file.Get(), sOldId, static_cast<off_t>(uiIdOffset)))
        || ::fsync(file.Get()) != 0) {
        sError = Reason("cannot undo the interrupted line in", sPath);
        return false;
    }
    return RemoveJournal(sJournal, sError);
}

EChatAppend AppendChatLineInPlace(
    const std::string& sPath, int32_t& iHistoryId, const TChatLine& line, std::string& sError)
{
    Platform::CFileDescriptor file = OpenForUpdate(sPath, sError);
    struct stat info {};
    // A missing file is reported as another layout so that the caller creates it; a link, a folder
    // or a refused open is a failure.
    if (!file.IsOpen())
        return ::lstat(sPath.c_str(), &info) != 0 && errno == ENOENT ? EChatAppend::OtherLayout : EChatAppend::Failed;
    TLayout layout;
    if (!ReadLayout(file.Get(), layout))
        return EChatAppend::OtherLayout;

    // Worked on as a copy; the caller's id changes only once the line is in the file.
    int32_t iId = iHistoryId;
    std::string sNewId;
    if (iId == -1) {
        // ReadLayout accepted these digits as a number, so stoll does not throw.
        const long long llLast = std::stoll(layout.sLastId);
        iId = llLast >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(llLast + 1);
        sNewId = std::to_string(iId);
    }
    const std::string sAdded = std::string("\r\n") + ChatMessageElement(iId, line) + std::string(kLogEnd);
    // From 41 to 42 the digits are overwritten in place. From 99 to 100 the extra digit would run
    // over the closing quote, so the file is copied.
    if (!sNewId.empty() && sNewId.size() != layout.sLastId.size()) {
        if (!CopyWithNewId(file.Get(), sPath, layout, sNewId, sAdded, sError))
            return EChatAppend::Failed;
        iHistoryId = iId;
        return EChatAppend::Appended;
    }

    const std::string sJournal = ChatHistoryJournalPath(sPath);
    {
        // False for a conversation that already has its id, and at INT32_MAX, where the next id
        // equals the last.
        const bool bIdChanges = !sNewId.empty() && sNewId != layout.sLastId;
        std::ostringstream journal;
        journal << kJournalMark << ' ' << layout.uiSize << ' ' << (bIdChanges ? layout.uiIdOffset : 0) << ' '
                << layout.sLastId << ' ' << layout.uiSize - kLogEnd.size() + sAdded.size() << ' ' << layout.device
                << ' ' << layout.inode << ' ' << layout.uiIdOffset << ' ' << layout.uiGuardFrom << ' ' << std::hex
                << layout.uiGuard << " end\n";
        Platform::CFileDescriptor journalFile = Platform::OpenFile(sJournal, Platform::EOpenMode::CreateOrTruncate, sError);
        // The journal and its name must both be on disk before the file changes; otherwise a crash
        // could leave half a line with nothing to undo it.
        if (!journalFile.IsOpen() || !Platform::WriteAll(journalFile.Get(), journal.str(), sError)
            || ::fsync(journalFile.Get()) != 0 || !SyncFolder(sJournal)) {
            // A failed fsync or folder flush sets no message of its own.
            if (sError.empty())
                sError = Reason("cannot flush", sJournal);
            ::unlink(sJournal.c_str());
            return EChatAppend::Failed;
        }
        const auto logEnd = static_cast<off_t>(layout.uiSize - kLogEnd.size());
        // The new bytes start on the old closing tag, so the file has no valid end until the write
        // is complete.
        if ((bIdChanges && !WriteAt(file.Get(), sNewId, static_cast<off_t>(layout.uiIdOffset)))
            || !WriteAt(file.Get(), sAdded, logEnd) || ::fsync(file.Get()) != 0) {
            // Taken before the undo, whose calls would change errno. The undo reports into its own
            // string, so the caller sees why the write failed; if the undo fails too, the journal
            // stays for the next call.
            sError = Reason("cannot write", sPath);
            std::string sUndo;
            RecoverChatHistoryAppend(sPath, sUndo);
            return EChatAppend::Failed;
        }
    }
    // Only with the journal gone is the line in the file for good.
    if (!RemoveJournal(sJournal, sError))
        return EChatAppend::Failed;
    iHistoryId = iId;
    return EChatAppend::Appended;
}

} // namespace Zeq::Ng
