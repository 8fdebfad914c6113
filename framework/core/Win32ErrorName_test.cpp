/*
 * Checks the lookup from error code to name in three ways. The fixed rows catch a wrong or shifted
 * name, the range test finds gaps without listing each name, and the last test covers the code
 * that stands for the thread's last error.
 */
#include "framework/core/Win32ErrorName.h"

#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <string>

namespace Zeq::Ng {
namespace {

struct TNameCase
{
    uint32_t uiCode;
    const char* pszName;
};

TEST(Win32ErrorName, NamesTheTableRows)
{
    // Code 3 yields a sentence instead of a symbol, and that exact text is expected. The last row
    // lies one below kLastErrorCode, which shows that only the value with all bits set is special.
    const TNameCase cases[] = {
        {0, "NO_ERROR"},
        {2, "ERROR_FILE_NOT_FOUND"},
        {3, "The system cannot find the path specified"},
        {5, "ERROR_ACCESS_DENIED"},
        {7, "ERROR_ARENA_TRASHED"},
        {194, "ERROR_ITERATED_DATA_EXCEEDS_64k"},
        {199, "ERROR_AUTODATASEG_EXCEEDS_64k"},
        {259, "ERROR_NO_MORE_ITEMS"},
        {995, "ERROR_OPERATION_ABORTED"},
        {1223, "ERROR_CANCELLED"},
        {1250, "ERROR_DOMAIN_CONTROLLER_EXISTS"},
        {2108, "ERROR_CONNECTED_OTHER_PASSWORD"},
        {2202, "ERROR_BAD_USERNAME"},
        {2250, "ERROR_NOT_CONNECTED"},
        {2401, "ERROR_OPEN_FILES"},
        {2402, "ERROR_ACTIVE_CONNECTIONS"},
        {2404, "ERROR_DEVICE_IN_USE"},
        {8200, "ERROR_DS_NOT_INSTALLED"},
        // Codes the platform knows but the application never named.
        {35, "Unspecified error"},
        {258, "Unspecified error"},
        {1460, "Unspecified error"},
        {9000, "Unspecified error"},
        {0xFFFFFFFEu, "Unspecified error"},
    };
    for (const TNameCase& row : cases) {
        EXPECT_STREQ(GetWin32ErrorName(row.uiCode), row.pszName) << row.uiCode;
    }
}

TEST(Win32ErrorName, EveryCodeOfTheNamedRangesHasAName)
{
    // Each range's ends and middle; a gap in the name rows would fall back
    // to "Unspecified error".
    const uint32_t ranges[][2] = {{0, 34}, {50, 72}, {82, 89}, {100, 114}, {117, 162}, {186, 203}, {205, 210},
        {214, 216}, {230, 234}, {275, 278}, {298, 301}, {534, 536}, {994, 999}, {1001, 1022}, {1051, 1082},
        {1100, 1132}, {1140, 1142}, {1150, 1173}, {1200, 1250}};
    for (const auto& range : ranges) {
        // Both ends are included: {0, 34} tests 35 codes, and 35, the next one, is among the
        // unnamed codes above.
        for (uint32_t uiCode = range[0]; uiCode <= range[1]; ++uiCode) {
            const std::string sName = GetWin32ErrorName(uiCode);
            EXPECT_NE(sName, "Unspecified error") << uiCode;
            if (uiCode != 3) {
                // Searching backwards from position 0 can match only at the start, so 0 means the
                // name begins with the prefix. Code 3 is left out because its sentence has none.
                EXPECT_EQ(sName.rfind(uiCode == 0 ? "NO_ERROR" : "ERROR_", 0), 0u) << uiCode;
            }
        }
    }
}

TEST(Win32ErrorName, AllBitsSetNamesTheLastError)
{
    Platform::SetLastError(Platform::ERROR_ACCESS_DENIED);
    EXPECT_STREQ(GetWin32ErrorName(kLastErrorCode), "ERROR_ACCESS_DENIED");
    // A second, unnamed error shows that the last error is read anew on each call and then goes
    // through the same lookup, fallback included.
    Platform::SetLastError(Platform::WAIT_TIMEOUT);
    EXPECT_STREQ(GetWin32ErrorName(kLastErrorCode), "Unspecified error");
}

} // namespace
} // namespace Zeq::Ng
