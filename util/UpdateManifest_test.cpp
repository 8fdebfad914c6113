#include "util/UpdateManifest.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Zeq::Ng {
namespace {

// The key of RFC 8032's first test vector; the signature below was made
// from the text with "openssl pkeyutl -sign -rawin".
constexpr const char* kPrivateKey = "-----BEGIN PRIVATE KEY-----\n"
                                    "MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
                                    "-----END PRIVATE KEY-----\n";
constexpr const char* kPublicKey = "-----BEGIN PUBLIC KEY-----\n"
                                   "MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"
                                   "-----END PUBLIC KEY-----\n";
constexpr const char* kHelloDigest = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
constexpr const char* kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kSignature = "fd9343d18a54e4e74021feee46433893c36f306e6d5e8a033048672b3e5d86dc"
                                   "46225f8bf3b7741f207cbd9d6f51ffe12730e4b370332d8be45a420c3c0ed304";

std::vector<std::string> GoodLines()
{
    return {"MANIFEST=1", std::string("FILE=zeridarevo;5;") + kHelloDigest, std::string("FILE=en.lang;0;") + kEmptyDigest,
        std::string("SIGNATURE=") + kSignature};
}

std::vector<TUpdateManifestEntry> GoodEntries()
{
    return {{"zeridarevo", 5, HashUpdateBytes("hello")}, {"en.lang", 0, HashUpdateBytes("")}};
}

TEST(UpdateManifestTest, TheSignedTextIsByteExact)
{
    std::string sText;
    ASSERT_TRUE(FormatUpdateManifest(GoodEntries(), kPrivateKey, sText));
    std::string sExpected;
    for (const std::string& sLine : GoodLines())
        sExpected += sLine + "\n";
    EXPECT_EQ(sText, sExpected);
}

TEST(UpdateManifestTest, ASignedListLoadsWithItsKey)
{
    CUpdateManifest manifest;
    std::string sError;
    ASSERT_TRUE(manifest.Load(GoodLines(), kPublicKey, sError)) << sError;
    ASSERT_EQ(manifest.GetEntries().size(), 2u);
    const TUpdateManifestEntry* pEntry = manifest.Find("zeridarevo");
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->uiSize, 5u);
    EXPECT_EQ(pEntry->sha256, HashUpdateBytes("hello"));
    EXPECT_EQ(manifest.Find("ZeriDarevo"), nullptr);
}

TEST(UpdateManifestTest, BadListsAreRefusedWhole)
{
    std::string sOtherPrivate;
    std::string sOtherPublic;
    ASSERT_TRUE(MakeUpdateSigningKeys(sOtherPrivate, sOtherPublic));
    struct TCase
    {
        const char* pszWhat;
        size_t uiLine;
        std::string sLine;
        std::string sKey;
    };
    const std::string sDigest = kHelloDigest;
    const std::vector<TCase> cases {
        {"a changed size under the old signature", 1, "FILE=zeridarevo;6;" + sDigest, kPublicKey},
        {"another key", 99, "", sOtherPublic},
        {"no key", 99, "", ""},
        {"a climbing name", 1, "FILE=../zeridarevo;5;" + sDigest, kPublicKey},
        {"a folder in the name", 1, "FILE=bin/zeridarevo;5;" + sDigest, kPublicKey},
        {"a space in the name", 1, "FILE=zeri darevo;5;" + sDigest, kPublicKey},
        {"a dot-dot name", 1, "FILE=..;5;" + sDigest, kPublicKey},
        {"a size above the bound", 1, "FILE=zeridarevo;536870913;" + sDigest, kPublicKey},
        {"a size of 2^32", 1, "FILE=zeridarevo;4294967296;" + sDigest, kPublicKey},
        {"a size of 2^32-1", 1, "FILE=zeridarevo;4294967295;" + sDigest, kPublicKey},
        {"a size past 64 bits", 1, "FILE=zeridarevo;18446744073709551616;" + sDigest, kPublicKey},
        {"a signed size", 1, "FILE=zeridarevo;+5;" + sDigest, kPublicKey},
        {"an upper-case digest", 1, "FILE=zeridarevo;5;2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824",
            kPublicKey},
        {"a short digest", 1, "FILE=zeridarevo;5;" + sDigest.substr(2), kPublicKey},
        {"two fields", 1, "FILE=zeridarevo;5", kPublicKey},
        {"a name twice", 2, "FILE=zeridarevo;0;" + std::string(kEmptyDigest), kPublicKey},
        {"no header", 0, "MANIFEST=2", kPublicKey},
        {"another kind of line", 1, "DELETE=zeridarevo", kPublicKey},
        {"no signature", 3, "FILE=other;0;" + std::string(kEmptyDigest), kPublicKey},
        {"a short signature", 3, "SIGNATURE=" + std::string(kSignature).substr(2), kPublicKey},
    };
    for (const TCase& test : cases) {
        std::vector<std::string> lines = GoodLines();
        if (test.uiLine < lines.size())
            lines[test.uiLine] = test.sLine;
        CUpdateManifest manifest;
        std::string sError;
        ASSERT_TRUE(manifest.Load(GoodLines(), kPublicKey, sError));
        EXPECT_FALSE(manifest.Load(lines, test.sKey, sError)) << test.pszWhat;
        EXPECT_TRUE(manifest.GetEntries().empty()) << test.pszWhat;
        EXPECT_FALSE(sError.empty()) << test.pszWhat;
    }
}

TEST(UpdateManifestTest, ListsPastTheLineBoundAndLinesAfterTheSignatureAreRefused)
{
    std::vector<std::string> lines {"MANIFEST=1"};
    for (size_t i = 0; i < CUpdateManifest::kMaxFiles + 1; ++i)
        lines.push_back("FILE=f" + std::to_string(i) + ";0;" + kEmptyDigest);
    lines.push_back(std::string("SIGNATURE=") + kSignature);
    std::vector<TUpdateManifestEntry> entries;
    std::string sError;
    EXPECT_FALSE(ParseUpdateManifestEntries(lines, entries, sError));
    lines = GoodLines();
    lines.push_back("");
    EXPECT_FALSE(ParseUpdateManifestEntries(lines, entries, sError));
}

TEST(UpdateManifestTest, FileNames)
{
    const std::vector<std::pair<std::string, bool>> cases {{"zeridarevo", true}, {"libzd-core_2.so.1", true},
        {"en.lang", true}, {".hidden", true}, {"", false}, {".", false}, {"..", false}, {"../x", false},
        {"a/b", false}, {"a\\b", false}, {"a b", false}, {std::string("a\0b", 3), false}, {"ä", false},
        {std::string(128, 'a'), true}, {std::string(129, 'a'), false}};
    for (const auto& [sName, bGood] : cases)
        EXPECT_EQ(IsUpdateFileName(sName), bGood) << sName;
}

TEST(UpdateManifestTest, FilesAreHashedUpToTheirBound)
{
    Platform::CTestFolder folder;
    const std::string sPath = folder / "zeridarevo";
    std::ofstream(sPath, std::ios::binary) << "hello";
    TSha256 digest {};
    uint64_t uiSize = 0;
    ASSERT_TRUE(HashUpdateFile(sPath, 5, digest, uiSize));
    EXPECT_EQ(uiSize, 5u);
    EXPECT_EQ(digest, HashUpdateBytes("hello"));
    EXPECT_FALSE(HashUpdateFile(sPath, 4, digest, uiSize));
    EXPECT_FALSE(HashUpdateFile(folder / "missing", 5, digest, uiSize));

    EXPECT_TRUE(MatchesUpdateEntry(sPath, {"zeridarevo", 5, HashUpdateBytes("hello")}));
    EXPECT_FALSE(MatchesUpdateEntry(sPath, {"zeridarevo", 6, HashUpdateBytes("hello")}));
    EXPECT_FALSE(MatchesUpdateEntry(sPath, {"zeridarevo", 4, HashUpdateBytes("hell")}));
    EXPECT_FALSE(MatchesUpdateEntry(sPath, {"zeridarevo", 5, HashUpdateBytes("jello")}));
}

TEST(UpdateManifestTest, TheSigningKeyIsTheLabelsUntilSet)
{
    const std::string sLabelKey = GetUpdateSigningKey();
    EXPECT_NE(sLabelKey.find("BEGIN PUBLIC KEY"), std::string::npos);
    SetUpdateSigningKey(kPublicKey);
    EXPECT_EQ(GetUpdateSigningKey(), kPublicKey);
    SetUpdateSigningKey("");
    EXPECT_EQ(GetUpdateSigningKey(), sLabelKey);
}

} // namespace
} // namespace Zeq::Ng
