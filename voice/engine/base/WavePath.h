#pragma once
// Where the WAVE functions open a file: a bare file name lies in the
// program's state folder, never in the current folder.
#include <string>

namespace VoiceEngine {

// False for an empty path or when the state folder cannot be had.
bool ResolveWavePath(const std::string& sPath, std::string& sResolved);

// The text of a failed open, chosen from errno; null for a reason that has none.
const char* GetOpenFailureText(int iErrno);

} // namespace VoiceEngine
