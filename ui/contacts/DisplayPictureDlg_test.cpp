/*
 * Tests the picture dialog on real files: first ImportPicture alone, then the complete dialog
 * while it runs modally. The fixture empties the picture folder around each test, keeps source
 * images in a folder beside it and swaps the message boxes for logging ones, so a refusal lands in
 * m_log. The dialog's steps run from a timer inside DoModal, which returns only after the last
 * step sends OK; what they saw is stored and checked afterwards.
 */
#include "ui/contacts/DisplayPictureDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QTreeWidget>

#include "platform/Files.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/LoggedMessageBoxes.h"
#include "platform/ui/testing/ScriptedFileChooser.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// The centred 300 x 300 square of a 400 x 300 picture holds four coloured
// quarters; the 50-pixel bands left and right of it are grey.
QImage QuarteredPicture()
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    const QColor quarters[2][2] = {{Qt::blue, Qt::green}, {Qt::yellow, Qt::magenta}};
    for (int y = 0; y < 300; ++y) {
        // The first index is the row: x = 200, y = 0 gives quarters[0][1], the green one at the
        // top right.
        for (int x = 50; x < 350; ++x)
            image.setPixelColor(x, y, quarters[y / 150][(x - 50) / 150]);
    }
    return image;
}

// JPEG is lossy and scaling blends colours, so each channel may be off by up to 40: 215 still
// passes for 255, 214 does not.
bool Near(QColor actual, QColor expected)
{
    constexpr int kJpegSlack = 40;
    return std::abs(actual.red() - expected.red()) <= kJpegSlack
        && std::abs(actual.green() - expected.green()) <= kJpegSlack
        && std::abs(actual.blue() - expected.blue()) <= kJpegSlack;
}

class DisplayPictureDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog's template and its default picture are resources, so they must be installed
        // before a dialog is made.
        Resources::InstallClientResources();
        m_sFolder = CDisplayPictureDlg::GetPictureFolder();
        ASSERT_FALSE(m_sFolder.empty());
        ClearFolder();
        // The sources lie beside the picture folder, not in it, or Files and the dialog's list
        // would show them too.
        m_sSource = std::filesystem::path(m_sFolder).parent_path().string() + "/picture-sources";
        std::filesystem::create_directories(m_sSource);
        SetMessageBoxes(&m_boxes);
    }
    void TearDown() override
    {
        // The pointer is taken back first, since m_boxes ends with the fixture.
        SetMessageBoxes(nullptr);
        ClearFolder();
        std::filesystem::remove_all(m_sSource);
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }
    void ClearFolder()
    {
        // With the error code a missing folder or a file that cannot be deleted does not throw.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_sFolder, error))
            std::filesystem::remove(entry.path(), error);
    }
    std::string Source(const std::string& sFile, const QImage& image, const char* pszFormat)
    {
        const std::string sPath = m_sSource + "/" + sFile;
        EXPECT_TRUE(image.save(QString::fromStdString(sPath), pszFormat));
        return sPath;
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_sFolder))
            files.push_back(entry.path().filename().string());
        // A directory is read in no fixed order; sorting makes the result comparable.
        std::sort(files.begin(), files.end());
        return files;
    }
    static std::vector<std::string> Rows(CDisplayPictureDlg& dialog)
    {
        std::vector<std::string> rows;
        // The rows are read from the Qt widget, so the tests see what is displayed. Without a list
        // the result is empty and the comparison fails instead of crashing.
        auto* pList = WidgetOf(dialog)->findChild<QTreeWidget*>();
        for (int i = 0; pList != nullptr && i < pList->topLevelItemCount(); ++i)
            rows.push_back(pList->topLevelItem(i)->text(0).toStdString());
        return rows;
    }

    std::string m_sFolder;
    std::string m_sSource;
    // Declared before m_boxes, which is built with it and must not outlive it.
    std::vector<std::string> m_log;
    CLoggedMessageBoxes m_boxes {m_log, "box"};
};

TEST_F(DisplayPictureDlgTest, ImportsTheCentredSquareAsA96PixelPng)
{
    const std::string sJpeg = Source("holiday.jpg", QuarteredPicture(), "JPEG");
    ASSERT_TRUE(CDisplayPictureDlg::ImportPicture(sJpeg, "holiday"));
    const std::string sPath = m_sFolder + "/holiday.png";
    std::string sBytes;
    std::string sError;
    ASSERT_TRUE(ReadWholeFile(sPath, sBytes, sError));
    // These eight bytes are the PNG signature. The source was a JPEG, so they show that the
    // picture was encoded anew and not copied.
    EXPECT_EQ(sBytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const QImage result(QString::fromStdString(sPath));
    ASSERT_EQ(result.size(), QSize(96, 96));
    EXPECT_TRUE(result.hasAlphaChannel());
    // Each point lies one pixel inside a corner. The 300-pixel square shrinks to 96, so a quarter
    // covers 48 pixels; with the grey bands left in, the corners would be grey.
    const struct
    {
        int x;
        int y;
        QColor colour;
    } corners[] = {{1, 1, Qt::blue}, {94, 1, Qt::green}, {1, 94, Qt::yellow}, {94, 94, Qt::magenta}};
    for (const auto& corner : corners)
        EXPECT_TRUE(Near(result.pixelColor(corner.x, corner.y), corner.colour))
            << corner.x << "," << corner.y << " " << result.pixelColor(corner.x, corner.y).name().toStdString();

    // What cannot be read, or a name that is no plain file name, leaves the
    // folder as it was.
    std::ofstream(m_sSource + "/broken.jpg") << "not a picture";
    // The import uses the name of the existing picture on purpose: the checks below show that it
    // survived the failure.
    EXPECT_FALSE(CDisplayPictureDlg::ImportPicture(m_sSource + "/broken.jpg", "holiday"));
    EXPECT_FALSE(CDisplayPictureDlg::ImportPicture(sJpeg, "../holiday"));
    // One entry also means that no temporary file stayed behind.
    EXPECT_EQ(Files(), std::vector<std::string>({"holiday.png"}));
    EXPECT_EQ(QImage(QString::fromStdString(sPath)).pixelColor(1, 1), result.pixelColor(1, 1));
}

// Four pictures listed, a stored name that is gone selecting the default
// one; "Browse..." with an existing title replaces that picture and keeps
// one row; an unreadable file is refused with a message; "Remove" deletes
// the selected file; OK hands back the selected name.
TEST_F(DisplayPictureDlgTest, ListsImportsReplacesAndRemovesPictures)
{
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Smaller than the 96-pixel target, so this picture has to be enlarged, where the others are
    // reduced.
    QImage teal(60, 60, QImage::Format_RGB32);
    teal.fill(QColor(0, 128, 128));
    ASSERT_TRUE(CDisplayPictureDlg::ImportPicture(Source("beach.png", red, "PNG"), "beach"));
    ASSERT_TRUE(CDisplayPictureDlg::ImportPicture(Source("cat.bmp", teal, "BMP"), "cat"));
    ASSERT_TRUE(CDisplayPictureDlg::ImportPicture(Source("zebra.jpg", QuarteredPicture(), "JPEG"), "zebra"));
    const std::string sProduct = GetProductName();

    CScriptedFileChooser chooser;
    CDisplayPictureDlg dialog("alice", nullptr);
    // No file has this name, which sends OnInitDialog to the product's picture.
    dialog.m_sPictureName = "gone";
    QImage shown;
    std::vector<std::string> rowsAtStart;
    std::string sSelectedAtStart;
    std::vector<std::string> rowsAfterImport;
    std::string sAfterImport;
    QColor replacedCorner;
    // The timer fires once DoModal runs its event loop, when the window and its controls exist.
    QTimer::singleShot(0, [&] {
        if (dialog.GetSafeHwnd() == kNoWindow)
            return;
        rowsAtStart = Rows(dialog);
        sSelectedAtStart = dialog.m_sPictureName;
        // Taken before the first import, so the stored image shows the dialog as it opened.
        shown = WidgetOf(dialog)->grab().toImage();

        // The title equals that of the red picture imported above, so this import replaces it.
        chooser.m_sPath = Source("beach.jpg", QuarteredPicture(), "JPEG");
        // SendMessage returns after the handler has run, so rows, name and file can be read on the
        // next lines.
        dialog.SendMessage(WM_COMMAND, CDisplayPictureDlg::kBrowseId, 0);
        rowsAfterImport = Rows(dialog);
        sAfterImport = dialog.m_sPictureName;
        // The old file was red all over; a blue corner can only come from the new picture.
        replacedCorner = QImage(QString::fromStdString(m_sFolder + "/beach.png")).pixelColor(1, 1);

        // The file has a picture's extension but no picture in it, so the import fails and the
        // message box is logged.
        std::ofstream(m_sSource + "/broken.gif") << "GIF89a?";
        chooser.m_sPath = m_sSource + "/broken.gif";
        dialog.SendMessage(WM_COMMAND, CDisplayPictureDlg::kBrowseId, 0);

        // "beach", the first row, is selected: Remove deletes it and selects
        // the new first row.
        dialog.SendMessage(WM_COMMAND, CDisplayPictureDlg::kRemoveId, 0);
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);

    EXPECT_EQ(rowsAtStart, std::vector<std::string>({"beach", "cat", "zebra", sProduct}));
    EXPECT_EQ(sSelectedAtStart, sProduct);
    EXPECT_TRUE(MatchesGolden(shown, "display-picture-chooser", {8, 80}));
    EXPECT_EQ(rowsAfterImport, std::vector<std::string>({"beach", "cat", "zebra", sProduct}));
    EXPECT_EQ(sAfterImport, "beach");
    EXPECT_TRUE(Near(replacedCorner, Qt::blue)) << replacedCorner.name().toStdString();
    // Two requests: the picture that was taken and the broken one.
    ASSERT_EQ(chooser.m_requests.size(), 2u);
    EXPECT_EQ(chooser.m_requests[0].sTitle, "Load image file");
    EXPECT_EQ(m_log, std::vector<std::string>({"box " + sProduct + " | Sorry, unable to resize and save the file. | 0"}));
    // Files sorts by byte value, which puts the product's name first here although the list shows
    // it last.
    EXPECT_EQ(Files(), std::vector<std::string>({sProduct + ".png", "cat.png", "zebra.png"}));
    // Removing "beach" in row 0 moved the selection to "cat", and OK hands that name back.
    EXPECT_EQ(dialog.m_sPictureName, "cat");
}

} // namespace
} // namespace Zeq::Ng
