#include "util/KeyContainer.h"

#include "platform/Folders.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace Zeq::Ng {
namespace {

std::string ReadAll(const std::string& sPath)
{
    std::ifstream file(sPath);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(KeyContainer, ContainerThatDoesNotOpenIsSetAsideNeverReplacingAnything)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    std::string sConfig, sError;
    ASSERT_TRUE(Platform::GetFolder(Platform::EFolder::Config, sConfig, sError));
    // "k" is stored as "c6b.key"; a folder in its place cannot be opened.
    const std::string sKeys = sConfig + "/keys";
    ASSERT_TRUE(Platform::CreateFolders(sKeys + "/c6b.key", sError));
    std::ofstream(sKeys + "/c6b.key.damaged") << "an earlier one";

    CKeyContainer container;
    uint32_t uiError = 0;
    EXPECT_FALSE(container.Open("k", true, uiError));
    EXPECT_TRUE(CKeyContainer::SetAside("k"));
    EXPECT_EQ(ReadAll(sKeys + "/c6b.key.damaged"), "an earlier one");
    struct stat info {};
    EXPECT_EQ(::stat((sKeys + "/c6b.key.damaged.1").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(container.Open("k", true, uiError));

    // Nothing in the way: nothing to do.
    EXPECT_TRUE(CKeyContainer::SetAside("absent"));
}

} // namespace
} // namespace Zeq::Ng
