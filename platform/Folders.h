#pragma once
// The user's folders of the program, from the XDG base-directory variables
// (a variable that is unset or not an absolute path takes its default):
//   Data    $XDG_DATA_HOME/ZeriDarevo   (~/.local/share/ZeriDarevo)
//   State   $XDG_STATE_HOME/ZeriDarevo  (~/.local/state/ZeriDarevo): logs and traces
//   Config  $XDG_CONFIG_HOME/ZeriDarevo (~/.config/ZeriDarevo): the registry store
//   Runtime $XDG_RUNTIME_DIR, or the State folder's "run" when that is unset
// Missing folders are created 0700; an existing one must belong to the user
// and is tightened to 0700. Any thread may call.
#include <string>
#include <string_view>

namespace Zeq::Platform {

enum class EFolder { Data, State, Config, Runtime };

const char* GetFolderName(EFolder eFolder);

// The folder's path, created when missing; false with the reason in sError.
bool GetFolder(EFolder eFolder, std::string& sPath, std::string& sError);
// The folder's path alone: nothing is created or checked.
bool GetFolderPath(EFolder eFolder, std::string& sPath, std::string& sError);

// An XDG base folder itself (not ours inside it): the variable when it holds
// an absolute path, otherwise the home folder + pszFallback ("/.config").
// Nothing is created.
bool BaseFolder(const char* pszVariable, const char* pszFallback, std::string& sPath, std::string& sError);
// Creates a folder and its missing parents, each 0700; true when it exists.
bool CreateFolders(const std::string& sPath, std::string& sError);

} // namespace Zeq::Platform
