#pragma once
// The style sheet every chat history file names: built into the program
// with English column headings and written beside the history files with
// the headings of the user's language. UI thread.
#include <string>
#include <string_view>

namespace Zeq::Ng {

class CSettingsZeriDarevo;

// The name the history files reference; Linux names are case-sensitive.
inline constexpr const char* kChatHistoryStyleSheetName = "chathistory.xsl";
// Revision of the written style sheet, kept in the account's settings.
inline constexpr int kChatHistoryStyleSheetRevision = 2;

// The built-in XSLT 1.0 style sheet.
std::string_view GetBuiltInChatHistoryStyleSheet();

// The style sheet with its column headings in the installed string table.
std::string TranslateChatHistoryStyleSheet();

// Writes the translated style sheet into sFolder when it is missing, the
// settings hold an older revision, or bForce; the settings then hold the
// current revision and are saved when that changed them. True when the file
// was written.
bool WriteChatHistoryStyleSheet(const std::string& sFolder, bool bForce, CSettingsZeriDarevo& settings);

} // namespace Zeq::Ng
