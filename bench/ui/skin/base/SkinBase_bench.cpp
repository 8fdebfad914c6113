// The skin foundations beside their peers: reading every item of an archive
// in memory (libzip), parsing and walking a layout file (libxml2's reader)
// and anti-aliased lines on a full-HD buffer (Cairo).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <libxml/xmlreader.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/TestFolder.h"
#include "ui/skin/base/XmlDocument.h"
#include "ui/skin/base/ZipArchive.h"
#include "ui/skin/base/winDIB.h"

namespace {

// Runs three pairs of benchmarks, each giving the same input to a skin class and to a library
// peer. The inputs come from Archive, Layout and Lines, which build their data on the first call
// and then return a reference to the same static object. Archives and XML documents are opened
// anew in each iteration, so opening is part of the time, while the line benchmarks keep one
// surface and draw over earlier results. Throughput is reported in unpacked bytes, layout bytes or
// lines.
constexpr int kItems = 200;

std::string ItemName(int i)
{
    return "Skin/Images/item" + std::to_string(i) + ".bmp";
}

// 200 deflated items of 10 KB (half noise, half runs): about 2 MB.
const std::vector<uint8_t>& Archive()
{
    // The lambda runs once, on the first call. It returns the bytes in memory, so the temporary
    // folder can vanish when it ends.
    static const std::vector<uint8_t> bytes = [] {
        const Zeq::Platform::CTestFolder folder;
        const std::string sPath = folder / "bench.zip";
        // A fixed seed gives the same archive content on every run, which keeps results
        // comparable.
        std::mt19937 random(7);
        // With a last argument of 0, zip_source_buffer borrows the memory, and libzip reads it
        // only in zip_close. The strings must therefore live until then; sizing the vector up
        // front also keeps them from moving.
        std::vector<std::string> data(kItems);
        int iError = 0;
        zip_t* pZip = zip_open(sPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &iError);
        for (int i = 0; i < kItems; ++i) {
            // Even positions get a random byte, odd ones a letter that changes every 512 bytes:
            // position 1025 gives 1025 / 512 = 2, a 'c'. With 10240 bytes the letters run from 'a'
            // to 't'.
            for (int j = 0; j < 10240; ++j)
                data[i] += static_cast<char>(j % 2 == 0 ? random() : 'a' + (j / 512) % 26);
            zip_source_t* pSource = zip_source_buffer(pZip, data[i].data(), data[i].size(), 0);
            zip_file_add(pZip, ItemName(i).c_str(), pSource, ZIP_FL_ENC_UTF_8);
        }
        // Compression and writing happen here, so the file can be read only after this call.
        zip_close(pZip);
        std::ifstream file(sPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }();
    return bytes;
}

void BM_ZipArchiveReadAll(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Archive();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        Zeq::Ng::CZipArchive archive;
        archive.OpenMemory(bytes.data(), bytes.size());
        for (int i = 0; i < kItems; ++i) {
            size_t uiSize = 0;
            archive.GetItemSize(ItemName(i), uiSize);
            // The buffer lives outside the timed loop and keeps its capacity, so equal-sized items
            // cause no further allocation after the first.
            buffer.resize(uiSize);
            archive.UnzipItem(ItemName(i), buffer.data(), uiSize);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // Counts unpacked bytes, 200 * 10240 = 2048000 per iteration, not the smaller archive size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kItems * 10240);
}
BENCHMARK(BM_ZipArchiveReadAll)->Unit(benchmark::kMillisecond);

void BM_LibzipReadAll(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Archive();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        // The source only borrows the static bytes. Once the archive is opened from it, the
        // archive owns the source, and zip_discard releases both.
        zip_source_t* pSource = zip_source_buffer_create(bytes.data(), bytes.size(), 0, nullptr);
        zip_t* pZip = zip_open_from_source(pSource, ZIP_RDONLY, nullptr);
        for (int i = 0; i < kItems; ++i) {
            const zip_int64_t iIndex = zip_name_locate(pZip, ItemName(i).c_str(), ZIP_FL_NOCASE);
            zip_stat_t stat;
            zip_stat_index(pZip, static_cast<zip_uint64_t>(iIndex), 0, &stat);
            buffer.resize(stat.size);
            zip_file_t* pFile = zip_fopen_index(pZip, static_cast<zip_uint64_t>(iIndex), 0);
            // stat.size is the unpacked size, so one read is asked for the whole item.
            zip_fread(pFile, buffer.data(), stat.size);
            zip_fclose(pFile);
        }
        zip_discard(pZip);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kItems * 10240);
}
BENCHMARK(BM_LibzipReadAll)->Unit(benchmark::kMillisecond);

// About 200 KB of views, images and controls in the layout-file syntax.
const std::string& Layout()
{
    static const std::string sText = [] {
        std::string s = "<?xml version=\"1.0\"?>\n<skin version=\"1\">\n";
        // The size is checked before each view is added, so the text ends with a complete view and
        // slightly exceeds 204800 bytes. Control 3 of a view gets left="B+3".
        for (int v = 0; s.size() < 200 * 1024; ++v) {
            s += " <view id=\"View" + std::to_string(v) + "\" width=\"435\" height=\"560\" bkColor=\"#102030\">\n";
            for (int c = 0; c < 10; ++c)
                s += "  <ctrl id=\"Ctrl" + std::to_string(c) + "\" left=\"B+" + std::to_string(c)
                    + "\" top=\"10\" right=\"R-5\" bottom=\"40\" bitmap=\"button.bmp\" anchor=\"left,top\"/>\n";
            s += "  <!-- images -->\n  <image id=\"Header\" bitmap=\"header.bmp\">caption</image>\n </view>\n";
        }
        return s + "</skin>\n";
    }();
    return sText;
}

void BM_XmlDocumentParseAndWalk(benchmark::State& state)
{
    for (auto _ : state) {
        Zeq::Ng::CXmlDocument document;
        document.LoadXml(Layout());
        size_t uiCount = 0;
        // The callback captures nothing, so the counter reaches it through the data pointer.
        // Summing value lengths gives the walk a result that can't be optimised away.
        document.Walk(&uiCount,
            [](void* pData, int, const std::string&, const std::string&, const std::string&, const std::string&,
                const std::string& sValue, bool) { *static_cast<size_t*>(pData) += sValue.size(); },
            true);
        benchmark::DoNotOptimize(uiCount);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Layout().size()));
}
BENCHMARK(BM_XmlDocumentParseAndWalk)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReaderParseAndWalk(benchmark::State& state)
{
    for (auto _ : state) {
        xmlTextReaderPtr pReader = xmlReaderForMemory(Layout().data(), static_cast<int>(Layout().size()), nullptr,
            nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        size_t uiCount = 0;
        // The reader returns 1 for a node, 0 at the end and -1 on an error, so the loop stops in
        // either of the last two cases.
        while (xmlTextReaderRead(pReader) == 1) {
            const xmlChar* pName = xmlTextReaderConstName(pReader);
            uiCount += pName != nullptr;
            // On a fresh element the first call moves to its first attribute, so no separate step
            // is needed.
            while (xmlTextReaderMoveToNextAttribute(pReader) == 1)
                uiCount += xmlStrlen(xmlTextReaderConstValue(pReader));
        }
        xmlFreeTextReader(pReader);
        benchmark::DoNotOptimize(uiCount);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Layout().size()));
}
BENCHMARK(BM_Libxml2ReaderParseAndWalk)->Unit(benchmark::kMillisecond);

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLines = 10000;

struct TLine
{
    float x1, y1, x2, y2;
};

const std::vector<TLine>& Lines()
{
    static const std::vector<TLine> lines = [] {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight);
        std::vector<TLine> v;
        // The braces fix the order of evaluation from left to right, so the seeded generator
        // yields the same x1, y1, x2, y2 each time.
        for (int i = 0; i < kLines; ++i)
            v.push_back({x(random), y(random), x(random), y(random)});
        return v;
    }();
    return lines;
}

void BM_WinDibAntiAliasedLines(benchmark::State& state)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0xFF000000);
    Zeq::Ng::winDIB dib(nullptr);
    // The size is passed in bytes: 1920 * 1080 * 4 = 8294400. The vector is declared before the
    // DIB and must outlive it, as the lines are drawn into its memory.
    dib.Attach(pixels.data(), pixels.size() * 4, kWidth, kHeight, 32);
    dib.m_rcSource = {0, 0, kWidth, kHeight};
    for (auto _ : state) {
        for (const TLine& line : Lines())
            dib.DrawLineAA(line.x1, line.y1, line.x2, line.y2, 0xC0FF8040);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_WinDibAntiAliasedLines)->Unit(benchmark::kMillisecond);

void BM_CairoAntiAliasedLines(benchmark::State& state)
{
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* pCairo = cairo_create(pSurface);
    cairo_set_antialias(pCairo, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(pCairo, 1.0);
    // Corresponds to 0xC0FF8040 read as alpha, red, green, blue: 192 / 255 is about 0.75, then
    // 1.0, 0.5 and 0.25.
    cairo_set_source_rgba(pCairo, 1.0, 0.5, 0.25, 0.75);
    for (auto _ : state) {
        // One stroke per line, as the surface draws them.
        for (const TLine& line : Lines()) {
            cairo_move_to(pCairo, line.x1, line.y1);
            cairo_line_to(pCairo, line.x2, line.y2);
            // Stroking also clears the path, so the next line starts from an empty one.
            cairo_stroke(pCairo);
        }
        // Cairo requires a flush before the surface's memory is accessed directly.
        cairo_surface_flush(pSurface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(pSurface));
    }
    cairo_destroy(pCairo);
    cairo_surface_destroy(pSurface);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_CairoAntiAliasedLines)->Unit(benchmark::kMillisecond);

} // namespace
