#pragma once
// Tests only: the built programs the loopback tests start and the folder of
// the speech they play. Defined in one source file, so that no other test
// object depends on where the build folder is.

namespace Zeq::Testing {

extern const char* const kFakeServiceProgram;
extern const char* const kPeerProgram;
extern const char* const kAppPeerProgram;
extern const char* const kOldPeerProgram;
extern const char* const kSpeechFolder;
// The client program itself and the command service's shell client.
extern const char* const kClientProgram;
extern const char* const kVoipApiCliProgram;
// The transport's tools, the registry tool and the scripts folder.
extern const char* const kFakeVtpProxyProgram;
extern const char* const kVtpProbeProgram;
extern const char* const kRegtoolProgram;
extern const char* const kScriptsFolder;

} // namespace Zeq::Testing
