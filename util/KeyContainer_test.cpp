/*
 * Checks that a container which cannot be opened or read, or whose key does not work, is moved
 * aside and replaced without losing what was there. Each test points the config folder at a
 * temporary one and then judges by the files and the captured log. The fixture's Start plays one
 * program start; running it several times on the same damage shows that the repair happens once
 * and that later starts use the stored keys.
 */
#include "util/KeyContainer.h"

#include "framework/core/LogCapture.h"
#include "platform/Folders.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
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
    // With the plain ".damaged" name taken, SetAside has to move on to ".damaged.1".
    std::ofstream(sKeys + "/c6b.key.damaged") << "an earlier one";

    CKeyContainer container;
    uint32_t uiError = 0;
    EXPECT_FALSE(container.Open("k", true, uiError));
    const CLogCapture log(folder / "log.txt");
    EXPECT_TRUE(CKeyContainer::SetAside("k"));
    EXPECT_NE(log.GetText().find("Key container \"k\" could not be opened; it was kept as " + sKeys
                  + "/c6b.key.damaged.1"),
        std::string::npos)
        << log.GetText();
    EXPECT_EQ(ReadAll(sKeys + "/c6b.key.damaged"), "an earlier one");
    struct stat info {};
    // What was moved must still be the folder itself, not a file made in its place.
    EXPECT_EQ(::stat((sKeys + "/c6b.key.damaged.1").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(container.Open("k", true, uiError));

    // Nothing in the way: nothing to do, nothing said.
    const std::string sBefore = log.GetText();
    EXPECT_TRUE(CKeyContainer::SetAside("absent"));
    EXPECT_EQ(log.GetText(), sBefore);
}

class KeyContainerDamage : public ::testing::Test
{
protected:
    // The temporary folders must be in use before GetFolder is asked. Only the path is worked out
    // here; the file appears with the first Start.
    void SetUp() override
    {
        folder.UseForXdgFolders();
        std::string sConfig, sError;
        ASSERT_TRUE(Platform::GetFolder(Platform::EFolder::Config, sConfig, sError));
        sPath = sConfig + "/keys/c6b.key"; // the container "k"
    }
    // A key that works: what it encrypts, it decrypts.
    static bool Works(const CRsaKey& key)
    {
        const uint8_t text[] = {1, 2, 3};
        std::vector<uint8_t> cipher, plain;
        return key.Encrypt(text, sizeof text, cipher) && key.Decrypt(cipher.data(), cipher.size(), plain)
            && plain == std::vector<uint8_t>(text, text + sizeof text);
    }
    // The container as the next start finds it: both keys asked for.
    void Start(CRsaKey& exchange)
    {
        CKeyContainer container;
        uint32_t uiError = 0;
        CRsaKey signature;
        ASSERT_TRUE(container.Open("k", true, uiError));
        // The signature key is asked for first, so in a new file its line comes before the
        // exchange line, and an unreadable file is already replaced when the exchange key's turn
        // comes.
        ASSERT_TRUE(container.GetOrCreateUserKey(EKeySpec::Signature, 512, signature, uiError));
        ASSERT_TRUE(container.GetOrCreateUserKey(EKeySpec::KeyExchange, 512, exchange, uiError));
    }
    static size_t Count(const std::string& sText, const std::string& sPart)
    {
        size_t uiCount = 0;
        for (size_t uiPos = sText.find(sPart); uiPos != std::string::npos; uiPos = sText.find(sPart, uiPos + 1))
            ++uiCount;
        return uiCount;
    }

    Platform::CTestFolder folder;
    std::string sPath;
};

TEST_F(KeyContainerDamage, ADamagedContainerIsKeptAsideOnceAndANewKeyWorks)
{
    CRsaKey key;
    Start(key);
    const std::string sGood = ReadAll(sPath);
    const size_t uiSignature = sGood.find("signature=");
    const size_t uiExchange = sGood.find("exchange=");
    ASSERT_NE(uiSignature, std::string::npos);
    ASSERT_NE(uiExchange, std::string::npos);
    // The line is taken with its newline, to tell later whether the same signature key survived or
    // a new one was made.
    const std::string sSignatureLine = sGood.substr(uiSignature, sGood.find('\n', uiSignature) + 1 - uiSignature);

    // One Base64 character of the modulus changed: the key still decodes.
    std::string sFlipped = sGood;
    // "exchange=" is 9 characters long, and 40 Base64 characters further on is byte 30 of the key,
    // since 4 characters hold 3 bytes.
    char& c = sFlipped[uiExchange + 9 + 40];
    // An "A" becomes "B" and anything else becomes "A", so the character changes whatever it was.
    c = c == 'A' ? 'B' : 'A';
    // The filler alone is 71,680 bytes, above the limit of 65,536. The intact keys in front of it
    // are not read either, so this row expects a new signature key.
    std::string sTooLarge = sGood + std::string(70 * 1024, '#') + "\n";
    const struct {
        const char* pszName;
        std::string sContent;
        bool bSignatureKept;
        std::string sReason; // as the log gives it
    } cases[] = {
        {"a changed character", sFlipped, true, "its exchange key does not work"},
        {"a line that does not decode", "exchange=%%%\n" + sSignatureLine, true, "its exchange key does not work"},
        {"larger than a container can be", sTooLarge, false, sPath + " is larger than 65536 bytes"},
    };
    for (const auto& row : cases) {
        std::filesystem::remove(sPath + ".damaged");
        // The unnamed stream closes at the end of the statement, so the content is on disk before
        // Start reads it.
        std::ofstream(sPath, std::ios::trunc) << row.sContent;
        // The row's distance from the start of the array is its index, giving each row its own
        // log: log0.txt, log1.txt, log2.txt.
        const CLogCapture log(folder / ("log" + std::to_string(&row - cases) + ".txt"));
        // The first start repairs the container; the other two must find working keys, move
        // nothing and log nothing.
        for (int iStart = 0; iStart < 3; ++iStart) {
            CRsaKey exchange;
            Start(exchange);
            EXPECT_TRUE(Works(exchange)) << row.pszName;
        }
        EXPECT_EQ(ReadAll(sPath + ".damaged"), row.sContent) << row.pszName;
        EXPECT_FALSE(std::filesystem::exists(sPath + ".damaged.1")) << row.pszName;
        const std::string sNow = ReadAll(sPath);
        EXPECT_EQ(Count(sNow, "exchange="), 1u) << row.pszName;
        EXPECT_EQ(Count(sNow, "signature="), 1u) << row.pszName;
        EXPECT_EQ(Count(sNow, sSignatureLine), row.bSignatureKept ? 1u : 0u) << row.pszName;
        // The expected text stops before the kind of key: the oversized file is replaced while the
        // signature key is asked for, the other two rows while the exchange key is.
        EXPECT_EQ(Count(log.GetText(),
                      "Key container \"k\" could not be read (" + row.sReason + "), the file was kept as " + sPath
                          + ".damaged; a new "),
            1u)
            << row.pszName << log.GetText();
        std::filesystem::remove(sPath + ".damaged");
    }
}

} // namespace
} // namespace Zeq::Ng
