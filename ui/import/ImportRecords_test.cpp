// Values of other programs as records hold them.
#include <gtest/gtest.h>

#include "ui/import/ImportRecords.h"

namespace Zeq::Ng {
namespace {

TEST(ImportRecords, ValuesNeverCloseOrOpenATag)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Ann", "Ann"},
        {"", ""},
        {"<#LASTNAME#>", "#LASTNAME"},
        {"#VOIPOUTHOME1#", "#VOIPOUTHOME1"},
        {"##", "#"},
        {"#", "#"},
        {"#31#0301234", "#31#0301234"},
        {"a<b>c", "abc"},
        // Cut at the cap, never inside a character.
        {std::string(255, 'x') + "\xC3\xA9", std::string(255, 'x')},
        {std::string(300, 'y'), std::string(kMaxImportValueBytes, 'y')},
    };
    for (const auto& [sIn, sOut] : cases)
        EXPECT_EQ(ToImportValue(sIn), sOut) << sIn;
}

} // namespace
} // namespace Zeq::Ng
