/*
 * Tests CZipArchive on archives that minizip's own writer produces. BuildArchive returns an
 * archive as bytes, which the tests open from memory, write to a file, or damage first with
 * Headers and Put32. Read turns a lookup and a full read into one string, with a marker for each
 * kind of failure. The parameterized tests cover normal use with stored and deflated items; the
 * others cover damaged, oversized and oddly named input.
 */
#include "ui/skin/base/ZipArchive.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/TestFolder.h"

namespace Zeq::Ng {
namespace {

// One item to write. Without bDeflate its bytes are stored as they are, so a read of them cannot
// fail in decompression.
struct TItem
{
    std::string sName;
    std::string sData;
    bool bDeflate = true;
};

// Writes the items with minizip's writer and returns the archive's bytes.
std::vector<uint8_t> BuildArchive(const std::vector<TItem>& items)
{
    const Platform::CTestFolder folder;
    const std::string sPath = folder / "test.zip";
    zipFile hZip = zipOpen64(sPath.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(hZip, nullptr);
    for (const TItem& item : items) {
        zip_fileinfo info {};
        EXPECT_EQ(zipOpenNewFileInZip64(hZip, item.sName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                      item.bDeflate ? Z_DEFLATED : 0, item.bDeflate ? Z_BEST_COMPRESSION : 0, 0),
            ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(hZip, item.sData.data(), static_cast<unsigned>(item.sData.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(hZip), ZIP_OK);
    }
    // Only this call writes the central directory and the end record, so the file is read back
    // after it.
    EXPECT_EQ(zipClose(hZip, nullptr), ZIP_OK);
    std::ifstream file(sPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Overwrites four bytes in little-endian order, as ZIP headers store their numbers; they must
// already exist.
void Put32(std::vector<uint8_t>& bytes, size_t uiAt, uint32_t uiValue)
{
    for (int i = 0; i < 4; ++i)
        bytes[uiAt + i] = static_cast<uint8_t>(uiValue >> (8 * i));
}

// Offsets of every local (PK 3 4) or central (PK 1 2) header.
std::vector<size_t> Headers(const std::vector<uint8_t>& bytes, uint8_t uiKind)
{
    // The fourth signature byte is one more than the third, so kind 5 finds the end record (PK 5
    // 6) as well. This searches all bytes, item data included, so test data must not contain such
    // a signature.
    std::vector<size_t> offsets;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == uiKind && bytes[i + 3] == uiKind + 1)
            offsets.push_back(i);
    return offsets;
}

// The markers tell an item that was not found or is too large from one that failed while being
// read. Both begin with '<', which the truncation test relies on.
std::string Read(CZipArchive& archive, const std::string& sName)
{
    size_t uiSize = 0;
    if (!archive.GetItemSize(sName, uiSize))
        return "<no size>";
    std::string sData(uiSize, '\0');
    if (!archive.UnzipItem(sName, sData.data(), uiSize))
        return "<no read>";
    return sData;
}

// The long run of spaces makes the deflated data far shorter than the item, so mixing up the two
// sizes would show.
const std::string kLayout = std::string("<skin version=\"1\">") + std::string(3000, ' ') + "</skin>";

// The parameter is the bDeflate of each item: true deflates, false stores.
class ZipArchiveTest : public ::testing::TestWithParam<bool>
{
protected:
    std::vector<TItem> SkinItems() const
    {
        return {{"Skin/SKIN.XML", kLayout, GetParam()}, {"Skin/main.bmp", "BM....", GetParam()},
            {"readme.txt", "", GetParam()}};
    }
};

TEST_P(ZipArchiveTest, ReadsItemsByNameWithoutRegardToCase)
{
    const std::vector<uint8_t> bytes = BuildArchive(SkinItems());
    CZipArchive archive;
    ASSERT_TRUE(archive.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(Read(archive, "skin/skin.xml"), kLayout);
    EXPECT_EQ(Read(archive, "SKIN/MAIN.BMP"), "BM....");
    EXPECT_EQ(Read(archive, "readme.txt"), "");
    // A lookup needs the full stored name; a base name alone is the business of FindItemFolder.
    EXPECT_EQ(Read(archive, "skin.xml"), "<no size>");

    std::string sFolder = "stale";
    ASSERT_TRUE(archive.FindItemFolder("skin.xml", sFolder));
    EXPECT_EQ(sFolder, "Skin/");
    ASSERT_TRUE(archive.FindItemFolder("README.TXT", sFolder));
    EXPECT_EQ(sFolder, "");
    EXPECT_FALSE(archive.FindItemFolder("other.xml", sFolder));
}

TEST_P(ZipArchiveTest, ABufferOneByteShortFailsWithoutReading)
{
    const std::vector<uint8_t> bytes = BuildArchive(SkinItems());
    CZipArchive archive;
    ASSERT_TRUE(archive.OpenMemory(bytes.data(), bytes.size()));
    std::string sBuffer(kLayout.size() - 1, 'x');
    size_t uiSize = sBuffer.size();
    EXPECT_FALSE(archive.UnzipItem("Skin/SKIN.XML", sBuffer.data(), uiSize));
    // Neither the size nor a single byte of the buffer may have changed.
    EXPECT_EQ(uiSize, kLayout.size() - 1);
    EXPECT_EQ(sBuffer, std::string(kLayout.size() - 1, 'x'));

    // A larger buffer is fine; the size becomes the item's.
    sBuffer.assign(kLayout.size() + 10, 'x');
    uiSize = sBuffer.size();
    ASSERT_TRUE(archive.UnzipItem("Skin/SKIN.XML", sBuffer.data(), uiSize));
    EXPECT_EQ(uiSize, kLayout.size());
}

TEST_P(ZipArchiveTest, CopyFromReopensTheSameSource)
{
    const std::vector<uint8_t> bytes = BuildArchive(SkinItems());
    CZipArchive original;
    ASSERT_TRUE(original.OpenMemory(bytes.data(), bytes.size()));
    CZipArchive copy;
    ASSERT_TRUE(copy.CopyFrom(original));
    // The copy has a reader of its own on the same block, so closing the original must not disturb
    // it.
    original.Close();
    EXPECT_EQ(Read(copy, "skin/main.bmp"), "BM....");

    // From a file, and from a closed archive.
    const Platform::CTestFolder folder;
    std::ofstream(folder / "a.zip", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
        static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(original.OpenFile(folder / "a.zip"));
    // The copy is still open on the memory block here; CopyFrom closes that and follows the
    // original to the file.
    ASSERT_TRUE(copy.CopyFrom(original));
    EXPECT_EQ(Read(copy, "skin/skin.xml"), kLayout);
    original.Close();
    EXPECT_FALSE(copy.CopyFrom(original));
    // The failed copy has already closed what was open before.
    EXPECT_FALSE(copy.IsOpen());
    EXPECT_EQ(Read(copy, "skin/skin.xml"), "<no size>");
}

TEST_P(ZipArchiveTest, ReadItemStreamsInPiecesUpToItsBound)
{
    // 200 KiB do not fit in one piece of 64 KiB, so the sink is called at least four times. The
    // pattern repeats every 251 bytes, which does not divide the piece size, so a repeated or
    // swapped piece would show.
    std::string sBig(200 * 1024, '\0');
    for (size_t i = 0; i < sBig.size(); ++i)
        sBig[i] = static_cast<char>(i * 7 % 251);
    const std::vector<uint8_t> bytes = BuildArchive({{"zeridarevo", sBig, GetParam()}, {"empty", "", GetParam()}});
    CZipArchive archive;
    ASSERT_TRUE(archive.OpenMemory(bytes.data(), bytes.size()));
    std::string sOut;
    size_t uiPieces = 0;
    const auto sink = [&](const uint8_t* pBytes, size_t uiLength) {
        sOut.append(reinterpret_cast<const char*>(pBytes), uiLength);
        ++uiPieces;
        return true;
    };
    ASSERT_TRUE(archive.ReadItem("ZERIDAREVO", sBig.size(), sink));
    EXPECT_EQ(sOut, sBig);
    EXPECT_GT(uiPieces, 1u);

    // A bound one byte short reads nothing; a sink that stops fails.
    sOut.clear();
    EXPECT_FALSE(archive.ReadItem("zeridarevo", sBig.size() - 1, sink));
    EXPECT_TRUE(sOut.empty());
    EXPECT_FALSE(archive.ReadItem("zeridarevo", sBig.size(), [](const uint8_t*, size_t) { return false; }));
    // A bound of 0 still admits an empty item: the sink is not called, and 0 bytes match the
    // declared 0.
    EXPECT_TRUE(archive.ReadItem("empty", 0, sink));
    EXPECT_FALSE(archive.ReadItem("missing", 10, sink));
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, ZipArchiveTest, ::testing::Bool());

TEST(ZipArchiveBadInputTest, TruncatedArchivesAndBadCrcGiveFalse)
{
    const std::vector<uint8_t> bytes = BuildArchive({{"a.txt", std::string(5000, 'a')}, {"b.txt", "bbbb", false}});
    CZipArchive archive;
    // Cut before the end record is whole: no reader opens.
    for (size_t uiCut : {size_t {0}, size_t {10}, bytes.size() / 2, bytes.size() - 20})
        EXPECT_FALSE(archive.OpenMemory(bytes.data(), uiCut)) << uiCut;
    // minizip accepts an end record cut after its size field; every item
    // then reads whole or not at all.
    for (size_t uiCut = bytes.size() - 8; uiCut < bytes.size(); ++uiCut) {
        // Opening may succeed or fail here. What counts is that an archive that does open never
        // passes off partial data as an item.
        if (!archive.OpenMemory(bytes.data(), uiCut))
            continue;
        const std::string sA = Read(archive, "a.txt");
        EXPECT_TRUE(sA == std::string(5000, 'a') || sA.front() == '<') << uiCut;
        const std::string sB = Read(archive, "b.txt");
        EXPECT_TRUE(sB == "bbbb" || sB.front() == '<') << uiCut;
    }

    // The directory cut by 10 bytes, its end record saying so: the last
    // entry would run into the end record.
    {
        // The end record starts where the directory ends. The copy loses the 10 bytes before it
        // and then gets the end record back whole.
        const size_t uiEnd = Headers(bytes, 5).back();
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(uiEnd - 10));
        cut.insert(cut.end(), bytes.begin() + static_cast<std::ptrdiff_t>(uiEnd), bytes.end());
        const uint32_t uiDirectorySize = static_cast<uint32_t>(uiEnd - Headers(bytes, 1).front());
        // The end record has moved forward by 10, and its directory size field lies 12 bytes in.
        // The declared end is now uiEnd - 10, while the last entry's own lengths still reach
        // uiEnd.
        Put32(cut, uiEnd - 10 + 12, uiDirectorySize - 10);
        EXPECT_FALSE(archive.OpenMemory(cut.data(), cut.size()));
        const Platform::CTestFolder folder;
        std::ofstream(folder / "cut.zip", std::ios::binary).write(reinterpret_cast<const char*>(cut.data()),
            static_cast<std::streamsize>(cut.size()));
        EXPECT_FALSE(archive.OpenFile(folder / "cut.zip"));
        // The same object must open again after its failures.
        ASSERT_TRUE(archive.OpenMemory(bytes.data(), bytes.size())) << "whole, it opens";
    }

    // The compressed data cut short: the item gives no full read.
    std::vector<uint8_t> damaged = bytes;
    // A local header has 30 fixed bytes, followed by the 5 of "a.txt"; the deflated data starts
    // right after. Its first byte FF announces the reserved block type 3, so inflating fails at
    // once. The directory stays intact, so the archive still opens.
    const size_t uiData = Headers(damaged, 3)[0] + 30 + 5;
    std::memset(damaged.data() + uiData, 0xFF, 20);
    ASSERT_TRUE(archive.OpenMemory(damaged.data(), damaged.size()));
    EXPECT_EQ(Read(archive, "a.txt"), "<no read>");

    // A CRC that does not match the stored data, in both headers.
    std::vector<uint8_t> badCrc = bytes;
    // Index 1 is b.txt. The CRC lies 14 bytes into a local header and 16 into a central one. Both
    // get the same value, so the headers agree with each other and only the data contradicts them.
    // As b.txt is stored, its four bytes come out unchanged and the CRC check alone must reject
    // them.
    Put32(badCrc, Headers(badCrc, 3)[1] + 14, 0x12345678);
    Put32(badCrc, Headers(badCrc, 1)[1] + 16, 0x12345678);
    ASSERT_TRUE(archive.OpenMemory(badCrc.data(), badCrc.size()));
    EXPECT_EQ(Read(archive, "b.txt"), "<no read>");
    EXPECT_FALSE(archive.ReadItem("b.txt", 100, [](const uint8_t*, size_t) { return true; }));
    // A bad item does not spoil the others.
    EXPECT_EQ(Read(archive, "a.txt"), std::string(5000, 'a'));
}

TEST(ZipArchiveBadInputTest, ADeclaredGiantItemIsNeverSizedNorRead)
{
    std::vector<uint8_t> bytes = BuildArchive({{"big.bin", "small", false}});
    // The uncompressed size lies 22 bytes into a local header and 24 into a central one. 1 GiB is
    // above kMaxItemBytes, while the compressed size stays at the real 5 bytes.
    Put32(bytes, Headers(bytes, 3)[0] + 22, 1U << 30);
    Put32(bytes, Headers(bytes, 1)[0] + 24, 1U << 30);
    CZipArchive archive;
    // Opening sets no limit on item sizes; Locate applies it on each access.
    ASSERT_TRUE(archive.OpenMemory(bytes.data(), bytes.size()));
    size_t uiSize = 0;
    EXPECT_FALSE(archive.GetItemSize("big.bin", uiSize));
    std::string sBuffer(16, '\0');
    uiSize = static_cast<size_t>(1) << 31; // a caller that claims a huge buffer
    EXPECT_FALSE(archive.UnzipItem("big.bin", sBuffer.data(), uiSize));
    // Streamed with a bound above the lie: only the real bytes come, so the
    // declared size is never reached.
    std::string sOut;
    EXPECT_FALSE(archive.ReadItem("big.bin", uint64_t {1} << 31, [&](const uint8_t* pBytes, size_t uiLength) {
        sOut.append(reinterpret_cast<const char*>(pBytes), uiLength);
        return sOut.size() <= 5;
    }));
}

TEST(ZipArchiveBadInputTest, TooManyItemsDoNotOpen)
{
    std::vector<TItem> items;
    // Twice kMaxItems, yet still a count that the 16-bit field of a plain end record can hold.
    for (int i = 0; i < 20000; ++i)
        items.push_back({std::to_string(i), "", false});
    const std::vector<uint8_t> bytes = BuildArchive(items);
    CZipArchive archive;
    EXPECT_FALSE(archive.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_FALSE(archive.IsOpen());
}

TEST(ZipArchiveBadInputTest, NamesThatClimbOutLongNamesAndCaseTwins)
{
    // 299 bytes in all, more than a fixed buffer of 256 would hold.
    const std::string sLong = std::string(290, 'd') + "/skin.xml";
    const std::vector<uint8_t> bytes = BuildArchive({{"C:\\evil\\skin.xml", "drive"}, {"../skin.xml", "up"},
        {"/abs/skin.xml", "abs"}, {"x/../../y.txt", "up2"}, {sLong, "long"}, {"Same.txt", "first"},
        {"SAME.TXT", "second"}});
    CZipArchive archive;
    // The four names that climb out are left off the list without failing the archive.
    ASSERT_TRUE(archive.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(Read(archive, "C:\\evil\\skin.xml"), "<no size>");
    EXPECT_EQ(Read(archive, "\\evil\\skin.xml"), "<no size>");
    EXPECT_EQ(Read(archive, "../skin.xml"), "<no size>");
    EXPECT_EQ(Read(archive, "/abs/skin.xml"), "<no size>");
    EXPECT_EQ(Read(archive, "x/../../y.txt"), "<no size>");
    // A long name is matched whole, never by a cut prefix.
    EXPECT_EQ(Read(archive, sLong), "long");
    EXPECT_EQ(Read(archive, sLong.substr(0, 255)), "<no size>");
    std::string sFolder;
    // Three earlier items also have the base name skin.xml, but they never entered the list, so
    // the long name is the first match.
    ASSERT_TRUE(archive.FindItemFolder("SKIN.XML", sFolder));
    EXPECT_EQ(sFolder, std::string(290, 'd') + "/");
    EXPECT_EQ(Read(archive, "same.txt"), "first");
}

TEST(ZipArchiveBadInputTest, ClosedArchivesAndMissingFilesGiveFalse)
{
    CZipArchive archive;
    size_t uiSize = 0;
    std::string sFolder;
    EXPECT_FALSE(archive.GetItemSize("a", uiSize));
    EXPECT_FALSE(archive.FindItemFolder("a", sFolder));
    // Fails while the tail is read, before minizip is asked to open anything.
    EXPECT_FALSE(archive.OpenFile("/nonexistent/zd/skin.zip"));
    EXPECT_FALSE(archive.OpenMemory(nullptr, 10));
    // The remaining 60 bytes are zero: the signature of an end record that declares neither items
    // nor a directory.
    const uint8_t noise[64] = {'P', 'K', 5, 6};
    EXPECT_FALSE(archive.OpenMemory(noise, sizeof(noise)));
}

} // namespace
} // namespace Zeq::Ng
