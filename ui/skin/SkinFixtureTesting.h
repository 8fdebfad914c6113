#pragma once
// For tests: a skin folder in a temporary folder, with its layout file and
// pictures written by the test, loaded as the process-wide skin for the
// fixture's life.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "client/kernel/CommandLine.h"
#include "platform/TestFolder.h"
#include "platform/ui/Gdi.h"
#include "ui/skin/SkinDocument.h"
#include "util/RegistryTesting.h"

namespace Zeq::Ng {

// A 24-bit BMP file, bottom row first, rows padded to 4 bytes.
inline std::string MakeBmp(int iWidth, int iHeight, const std::function<Platform::COLORREF(int x, int y)>& pixel)
{
    const int iRow = (iWidth * 3 + 3) / 4 * 4;
    const uint32_t uiPixels = static_cast<uint32_t>(iRow * iHeight);
    std::string s = "BM";
    const auto put = [&s](uint32_t uiValue, int iBytes) {
        for (int i = 0; i < iBytes; ++i)
            s += static_cast<char>(uiValue >> (8 * i));
    };
    put(14 + 40 + uiPixels, 4), put(0, 4), put(14 + 40, 4);
    put(40, 4), put(static_cast<uint32_t>(iWidth), 4), put(static_cast<uint32_t>(iHeight), 4), put(1, 2),
        put(24, 2), put(0, 4), put(uiPixels, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
    for (int y = iHeight - 1; y >= 0; --y) {
        for (int x = 0; x < iWidth; ++x) {
            const Platform::COLORREF colour = pixel(x, y);
            s += static_cast<char>(Platform::GetBValue(colour));
            s += static_cast<char>(Platform::GetGValue(colour));
            s += static_cast<char>(Platform::GetRValue(colour));
        }
        s.append(static_cast<size_t>(iRow - iWidth * 3), '\0');
    }
    return s;
}

// The skin comes from the folder as the profile chooses it under the edit
// switch; the registry store lives in the test's folder.
class CSkinFixture
{
public:
    CSkinFixture() = default;
    ~CSkinFixture()
    {
        SkinDocument::GetInstance().Unload();
        SetCommandLine({});
    }
    CSkinFixture(const CSkinFixture&) = delete;
    CSkinFixture& operator=(const CSkinFixture&) = delete;

    void AddPicture(const std::string& sName, const std::string& sBytes)
    {
        std::ofstream(m_folder / sName, std::ios::binary) << sBytes;
    }
    // Writes skin.xml and loads the folder as the process-wide skin.
    ::testing::AssertionResult Load(const std::string& sLayout)
    {
        std::ofstream(m_folder / "skin.xml") << sLayout;
        SetCommandLine({"+skinedit"});
        if (!AppRegWriteDword(kActiveSkinSection, kSkinSourceValue, SkinSourceFolder)
            || !AppRegWriteString(kActiveSkinSection, kSkinPathValue, m_folder.Path()))
            return ::testing::AssertionFailure() << "the profile does not take the skin folder";
        SkinDocument& skin = SkinDocument::GetInstance();
        if (!skin.Load() || skin.GetSkinFolder() != m_folder.Path())
            return ::testing::AssertionFailure() << "the fixture skin does not load";
        return ::testing::AssertionSuccess();
    }
    const std::string& Folder() const { return m_folder.Path(); }

private:
    CTestRegistry m_registry;
    Platform::CTestFolder m_folder;
};

} // namespace Zeq::Ng
