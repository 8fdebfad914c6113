#include "util/UpdateFileList.h"

#include <gtest/gtest.h>

#include <thread>

namespace Zeq::Ng {
namespace {

TEST(UpdateFileList, NamesBesideTheFileDropTheExtension)
{
    struct TCase
    {
        const char* pszPath;
        const char* pszNew;
        const char* pszOld;
    };
    const TCase cases[] = {
        {"/opt/prog/app.exe", "/opt/prog/app.new", "/opt/prog/app.old"},
        {"app.dll", "app.new", "app.old"},
        {"/opt/my.folder/app", "/opt/my.folder/app.new", "/opt/my.folder/app.old"},
        {"/opt/prog/archive.tar.gz", "/opt/prog/archive.tar.new", "/opt/prog/archive.tar.old"},
    };
    CUpdateFileList list;
    for (const auto& c : cases) {
        int iPos = list.Add("t1", "t2", c.pszPath, "t4", "t5", 11, true, false, true, 22);
        TUpdateFileItem item;
        ASSERT_TRUE(list.GetItem(iPos, item));
        EXPECT_EQ(item.sNewName, c.pszNew);
        EXPECT_EQ(item.sOldName, c.pszOld);
        EXPECT_EQ(item.sFilePath, c.pszPath);
    }
}

TEST(UpdateFileList, PositionsCopiesAndBounds)
{
    CUpdateFileList list;
    EXPECT_EQ(list.Add("a1", "a2", "/x/a.bin", "a4", "a5", 1, true, false, false, 2), 0);
    EXPECT_EQ(list.Add("b1", "b2", "/x/b.bin", "b4", "b5", 3, false, true, false, 4), 1);
    EXPECT_EQ(list.Add("c1", "c2", "/x/c.bin", "c4", "c5", 5, false, false, true, 6), 2);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetText1(1), "b1");
    EXPECT_EQ(list.GetText2(1), "b2");
    EXPECT_EQ(list.GetFilePath(1), "/x/b.bin");
    EXPECT_EQ(list.GetText4(1), "b4");
    EXPECT_EQ(list.GetText5(1), "b5");
    EXPECT_EQ(list.GetNumber1(2), 5);
    EXPECT_EQ(list.GetNumber2(2), 6);
    TUpdateFileItem item;
    ASSERT_TRUE(list.GetItem(2, item));
    EXPECT_TRUE(item.bFlag3);
    EXPECT_FALSE(item.bFlag1);

    TUpdateFileItem untouched;
    untouched.sText1 = "mine";
    EXPECT_FALSE(list.GetItem(3, untouched));
    EXPECT_FALSE(list.GetItem(-1, untouched));
    EXPECT_EQ(untouched.sText1, "mine");
    EXPECT_EQ(list.GetText1(3), "");
    EXPECT_EQ(list.GetNumber1(-1), 0);

    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Add("d1", "", "d", "", "", 0, false, false, false, 0), 0);
}

TEST(UpdateFileList, ThreadsAddWithoutLosingEntries)
{
    CUpdateFileList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 250; ++i)
                list.Add("", "", "/f.x", "", "", i, false, false, false, 0);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(list.GetCount(), 1000);
}

} // namespace
} // namespace Zeq::Ng
