#pragma once
// Where the program's and the signed-in user's files live: the program's
// data folder and, inside it, a folder per user. Folders are made 0700;
// a user name becomes a folder name only encoded ('*' shown as '@'), so
// it never leaves the data folder. Any thread.
#include <string>

namespace Zeq::Ng {

// The program's data folder, made when missing.
bool GetAppDataFolder(std::string& sPath);
// The user's folder in it, made when missing; false for a name that names
// no folder ("", ".", "..") or when a file stands in its place.
bool GetUserDataFolder(const std::string& sUserName, std::string& sPath);
// A folder below the user's folder; the sub-folder may be written with
// backslashes ("\\Recordings\\"), but never leaves the user's folder.
bool GetUserSubFolder(const std::string& sUserName, const std::string& sSubFolder, std::string& sPath);
// The absolute folder exists, made with its missing parents when needed.
bool EnsureFolderExists(const std::string& sPath);
// Deletes everything inside the folder, which stays; links are removed,
// never followed. False when something could not be deleted.
bool DeleteFolderTree(const std::string& sFolder);

} // namespace Zeq::Ng
