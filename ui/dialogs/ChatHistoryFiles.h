#pragma once
// The chat history files of one user: "ChatHistory_*.xml" directly in the
// user's data folder, one per chat partner. Only files and links are
// touched, never what a link points to, and never a folder of that name.
// Any thread.
#include <string>

namespace Zeq::Ng {

// True when the folder holds at least one chat history file or link.
bool HasChatHistoryFiles(const std::string& sFolder);
// Deletes every chat history file or link in the folder; a file that
// cannot be deleted is skipped. False when the folder cannot be read.
bool DeleteChatHistoryFiles(const std::string& sFolder);

} // namespace Zeq::Ng
