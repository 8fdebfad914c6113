#pragma once
// A chat line added to a history file in place: the new Message element goes
// before the closing "</Log>" and only the bytes from there on are written,
// so a line costs the same in a file of any size. A rollback journal beside
// the file (its name with "-journal") keeps the change atomic: it holds what
// undoes the change until the file is flushed, and the next writer undoes an
// append that a crash interrupted, unless another program has replaced or
// changed the file since.
#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Ng {

struct TChatLine;

inline constexpr std::string_view kChatHistoryPrologue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                         "<?xml:stylesheet type='text/xsl' href='chathistory.xsl'?>\r\n\r\n";

enum class EChatAppend {
    Appended,
    // Missing, or not laid out the way this writer writes it: untouched.
    OtherLayout,
    Failed,
};

// iHistoryId -1 takes the id after the file's LastHistoryID, which then
// becomes that id. A LastHistoryID that gains a digit moves every byte after
// it: the file is then copied once, atomically, in pieces.
EChatAppend AppendChatLineInPlace(
    const std::string& sPath, int32_t& iHistoryId, const TChatLine& line, std::string& sError);

// Undoes an append a crash interrupted; true when there was none or it was
// undone.
bool RecoverChatHistoryAppend(const std::string& sPath, std::string& sError);

std::string ChatHistoryJournalPath(const std::string& sPath);

} // namespace Zeq::Ng
