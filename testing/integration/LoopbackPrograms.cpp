/*
 * Turns path macros, which must come from the compiler's command line as string literals, into
 * constants the tests link to.
 */
#include "testing/integration/LoopbackPrograms.h"

namespace Zeq::Testing {

// The header's extern declarations give these const pointers external linkage; without them each
// would stay local to this file.
const char* const kFakeServiceProgram = ZD_FAKE_SERVICE;
const char* const kPeerProgram = ZD_PEER;
const char* const kAppPeerProgram = ZD_APP_PEER;
const char* const kOldPeerProgram = ZD_PEER_OLD;
// Callers append "/speech-8k.wav", so this needs no trailing slash.
const char* const kSpeechFolder = ZD_SPEECH_DIR;
const char* const kClientProgram = ZD_CLIENT;
const char* const kVoipApiCliProgram = ZD_VOIPAPI_CLI;
const char* const kFakeVtpProxyProgram = ZD_FAKE_VTP_PROXY;
const char* const kVtpProbeProgram = ZD_VTP_PROBE;
const char* const kRegtoolProgram = ZD_REGTOOL;
const char* const kScriptsFolder = ZD_SCRIPTS_DIR;

} // namespace Zeq::Testing
