/*
 * Runs CRes through its states: no module, a module without a table, a foreign module, and the
 * program itself with a small table. The table mixes numbered and named entries, so both kinds of
 * id are compared and listed. Since the table is process-wide, the first test relies on the second
 * one removing its table again.
 */
#include "util/ResourceEnumeration.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Zeq::Ng {
namespace {

constexpr uint16_t kStringTable = 6;
constexpr uint16_t kDialog = 5;

const TBuiltInResource kTable[] = {
    {{kStringTable, {}}, {1, {}}, "strings"},
    {{kDialog, {}}, {100, {}}, "first dialog"},
    {{kDialog, {}}, {101, {}}, "second dialog"},
    {{0, "PNG"}, {7, {}}, "flags"},
    {{0, "PNG"}, {0, "LOGO"}, "logo"},
};

std::vector<std::string> Listed(const CRes& res)
{
    std::vector<std::string> texts;
    for (const TResInfo& info : res.GetResources())
        texts.push_back(info.sType + "/" + info.sName + "/" + std::to_string(info.iTypeIsName));
    return texts;
}

TEST(ResourceEnumerationTest, NothingWithoutAModule)
{
    CRes res;
    EXPECT_FALSE(res.Find(1, {kStringTable, {}}));
    EXPECT_FALSE(res.EnumResources());
    EXPECT_FALSE(res.Load());
    EXPECT_EQ(res.Lock(), nullptr);
    // Before the table is handed over the program has no resources.
    ASSERT_TRUE(res.LoadModule());
    EXPECT_TRUE(res.EnumResources());
    EXPECT_TRUE(res.GetResources().empty());
    // An existing file that is not the running program must be refused, and the refusal also drops
    // the module accepted before.
    res.SetModulePath("/bin/sh");
    EXPECT_FALSE(res.LoadModule());
    EXPECT_FALSE(res.Find(1, {kStringTable, {}}));
}

// The table is process-wide: a test that hands one over takes it back.
class CBuiltInTable
{
public:
    CBuiltInTable() { SetBuiltInResources(kTable, std::size(kTable)); }
    ~CBuiltInTable() { SetBuiltInResources(nullptr, 0); }
    CBuiltInTable(const CBuiltInTable&) = delete;
    CBuiltInTable& operator=(const CBuiltInTable&) = delete;
};

TEST(ResourceEnumerationTest, ListsFindsAndLoadsTheProgramsResources)
{
    const CBuiltInTable table;
    CRes res;
    res.SetModulePath("/proc/self/exe");
    ASSERT_TRUE(res.LoadModule());
    ASSERT_TRUE(res.EnumResources());
    // Each text is type, name and the flag for a named type: type 6 with name 1 gives "6/1/0", and
    // "PNG" with 7 gives "PNG/7/1".
    const std::vector<std::string> once {"6/1/0", "5/100/0", "5/101/0", "PNG/7/1", "PNG/LOGO/1"};
    EXPECT_EQ(Listed(res), once);
    ASSERT_TRUE(res.EnumResources());
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Listed(res), twice);

    EXPECT_FALSE(res.Find(102, {kDialog, {}}));
    // The failed search left nothing found, so there is nothing to load.
    EXPECT_FALSE(res.Load());
    ASSERT_TRUE(res.Find(101, {kDialog, {}}));
    ASSERT_TRUE(res.Load());
    EXPECT_EQ(std::memcmp(res.Lock(), "second dialog", 13), 0);
    ASSERT_TRUE(res.Find(7, {0, "PNG"}));
    ASSERT_TRUE(res.Load());
    EXPECT_EQ(res.GetLoadedHandle()->data, "flags");
    res.FreeModule();
    // Lock now gives null although "flags" was loaded, because FreeModule forgets it.
    EXPECT_EQ(res.Lock(), nullptr);
    EXPECT_FALSE(res.Load());
}

} // namespace
} // namespace Zeq::Ng
