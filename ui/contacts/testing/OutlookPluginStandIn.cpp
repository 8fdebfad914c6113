// A stand-in of the address-book plug-in for the loader's tests. Macros
// choose what it exports and answers: ZD_DOUBLE_UNDERSCORE names its entries
// "__X" instead of "_X"; ZD_MAJOR, ZD_MINOR and ZD_BUILD are its version;
// ZD_NO_GET_VERSION, ZD_NO_START, ZD_NO_STOP and ZD_NO_IS_RUNNING leave an
// entry out; ZD_GET_VERSION_FAILS and ZD_START_FAILS make one answer 0.
// It runs from Start to Stop; Start tells the callback once (kind 6).
#include <cstdint>

#ifdef ZD_DOUBLE_UNDERSCORE
#define ZD_ENTRY(name) __asm__("__" #name)
#else
#define ZD_ENTRY(name) __asm__("_" #name)
#endif
#ifndef ZD_MAJOR
#define ZD_MAJOR 1
#endif
#ifndef ZD_MINOR
#define ZD_MINOR 1
#endif
#ifndef ZD_BUILD
#define ZD_BUILD 1
#endif
#define ZD_EXPORT extern "C" __attribute__((visibility("default")))

using TCallback = void (*)(uint32_t hContext, int32_t iKind, const char* pszName, const char* const* ppszNumbers,
    const uint32_t* puiTypes, int32_t iCount, int32_t iError);

namespace {
bool g_bRunning = false;
} // namespace

#ifndef ZD_NO_GET_VERSION
ZD_EXPORT uint8_t StandInGetVersion(int32_t* piMajor, int32_t* piMinor, int32_t* piBuild) ZD_ENTRY(GetVersion);
uint8_t StandInGetVersion(int32_t* piMajor, int32_t* piMinor, int32_t* piBuild)
{
    *piMajor = ZD_MAJOR;
    *piMinor = ZD_MINOR;
    *piBuild = ZD_BUILD;
#ifdef ZD_GET_VERSION_FAILS
    return 0;
#else
    return 1;
#endif
}
#endif

#ifndef ZD_NO_START
ZD_EXPORT uint8_t StandInStart(uint32_t hContext, TCallback pfnCallback) ZD_ENTRY(Start);
uint8_t StandInStart(uint32_t hContext, TCallback pfnCallback)
{
#ifdef ZD_START_FAILS
    return 0;
#endif
    g_bRunning = true;
    pfnCallback(hContext, 6, "", nullptr, nullptr, 0, 0);
    return 1;
}
#endif

#ifndef ZD_NO_STOP
ZD_EXPORT void StandInStop() ZD_ENTRY(Stop);
void StandInStop()
{
    g_bRunning = false;
}
#endif

#ifndef ZD_NO_IS_RUNNING
ZD_EXPORT uint8_t StandInIsRunning(uint32_t uiValue) ZD_ENTRY(IsRunning);
uint8_t StandInIsRunning(uint32_t)
{
    return g_bRunning ? 1 : 0;
}
#endif
