#pragma once
// User handles inside the command service's texts. On the wire a blank in a
// handle is "&" and a fixed set of accented letters travels as UTF-8, while
// the program keeps them as single Windows-1252 bytes. Client programs rely
// on both tables exactly as they are, odd rows included, so they are not
// mirror images of each other. Stateless; any thread.
#include <string>

namespace Zeq::Ng::VoipApi {

// Single bytes to their UTF-8 sequences, then every blank to "&".
void EncodeHandle(std::string& sHandle);
// UTF-8 sequences to single bytes, then every "&" to a blank.
void DecodeHandle(std::string& sHandle);
// The UTF-8 sequences alone, blanks and "&" untouched.
void Utf8ToSingleByte(std::string& sHandle);

} // namespace Zeq::Ng::VoipApi
