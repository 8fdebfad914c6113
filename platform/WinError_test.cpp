/*
 * Checks the errno mapping, the agreement between names and texts, and the separation of the last
 * error between threads. Expected codes in the first test are bare numbers, so a mistyped constant
 * shows up as well.
 */
#include "platform/WinError.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace Zeq::Platform {
namespace {

TEST(WinError, ErrnoMapsToTheCodesTheProgramSpeaks)
{
    const struct
    {
        int iErrno;
        uint32_t uiCode;
        const char* pszName;
    } cases[] = {
        {0, 0, "NO_ERROR"}, {ECONNREFUSED, 10061, "WSAECONNREFUSED"}, {ECONNRESET, 10054, "WSAECONNRESET"},
        {ETIMEDOUT, 10060, "WSAETIMEDOUT"}, {EADDRINUSE, 10048, "WSAEADDRINUSE"},
        {EMSGSIZE, 10040, "WSAEMSGSIZE"}, {EWOULDBLOCK, 10035, "WSAEWOULDBLOCK"},
        {ENOENT, 2, "ERROR_FILE_NOT_FOUND"}, {EACCES, 5, "ERROR_ACCESS_DENIED"},
        {ENOSPC, 112, "ERROR_DISK_FULL"}, {ECANCELED, 995, "ERROR_OPERATION_ABORTED"},
        {EDOM, 1627, "ERROR_FUNCTION_FAILED"}, // no counterpart
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WinErrorFromErrno(c.iErrno), c.uiCode) << c.iErrno;
        // Stops the test at a missing name, since the comparison below needs a string.
        ASSERT_NE(GetWinErrorName(c.uiCode), nullptr) << c.uiCode;
        EXPECT_STREQ(GetWinErrorName(c.uiCode), c.pszName);
    }
}

TEST(WinError, EveryNamedCodeHasATextAndUnknownCodesSaySo)
{
    // The limit lies above the highest listed code, 12166, so the walk covers the whole table and
    // the gaps between its rows.
    for (uint32_t uiCode = 0; uiCode < 13000; ++uiCode) {
        if (const char* pszName = GetWinErrorName(uiCode))
            EXPECT_STRNE(GetWinErrorText(uiCode), "Unknown error") << pszName;
        else
            EXPECT_STREQ(GetWinErrorText(uiCode), "Unknown error") << uiCode;
    }
    EXPECT_STREQ(GetWinErrorName(ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT), "ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT");
}

TEST(WinError, LastErrorBelongsToEachThread)
{
    SetLastError(WSAECONNREFUSED);
    std::thread other([] {
        // A new thread starts at NO_ERROR even though its parent has just stored 10061.
        EXPECT_EQ(GetLastError(), NO_ERROR);
        EXPECT_EQ(SetLastErrorFromErrno(EHOSTUNREACH), WSAEHOSTUNREACH);
        EXPECT_EQ(GetLastError(), WSAEHOSTUNREACH);
    });
    other.join();
    // The other thread stored 10065 before it was joined, yet this thread's value is unchanged.
    EXPECT_EQ(GetLastError(), WSAECONNREFUSED);
}

} // namespace
} // namespace Zeq::Platform
