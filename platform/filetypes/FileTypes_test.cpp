/*
 * Tests the package text, the registration and the search for other claims on a glob, with the
 * user's data folder moved to a temporary one. One test lets Qt's MIME database confirm in a child
 * process that the compiled type is known. The others compare text, or look at the package file
 * afterwards to see whether it was written, left alone or taken back.
 */
#include "platform/filetypes/FileTypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QMimeDatabase>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/TestChild.h"
#include "platform/TestFolder.h"

namespace Zeq::Platform {
namespace {

// The last field, the icon, is empty, so the tests that use this type unchanged write no icon
// element.
TFileType ContactsType()
{
    return {"zeridarevo-vcc", "text/x-voip", "Voip Client Contacts", "*.vcc", "application/xml", "voip", ""};
}

// Each test in a user data folder of its own, the system's MIME folders
// behind it.
class FileTypesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        // Without the variable the standard system folders apply, which supply the base type
        // application/xml that the Qt check relies on.
        m_environment.Unset("XDG_DATA_DIRS");
    }
    std::string PackagePath(const std::string& sName) const { return m_folder / ("data/mime/packages/" + sName); }

    CTestFolder m_folder;
    CTestEnvironment m_environment;
};

TEST_F(FileTypesTest, WritesThePackageText)
{
    TFileType type = ContactsType();
    type.sIcon = "text-vcard";
    EXPECT_EQ(FormatMimePackage(type),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"text/x-voip\">\n"
        "    <comment>Voip Client Contacts</comment>\n"
        "    <sub-class-of type=\"application/xml\"/>\n"
        "    <icon name=\"text-vcard\"/>\n"
        "    <glob pattern=\"*.vcc\"/>\n"
        "    <root-XML namespaceURI=\"\" localName=\"voip\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
    // Leaves out the three optional fields and puts "&", "<" and ">" into the comment, which must
    // come out as entities.
    const TFileType bare {"p", "a/b", "x & <y>", "*.q", "", "", ""};
    EXPECT_EQ(FormatMimePackage(bare),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"a/b\">\n"
        "    <comment>x &amp; &lt;y&gt;</comment>\n"
        "    <glob pattern=\"*.q\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
}

TEST_F(FileTypesTest, RegistersOnceAndTheDesktopKnowsTheType)
{
    std::string sError;
    ASSERT_EQ(RegisterFileType(ContactsType(), sError), EFileTypeRegistration::Written) << sError;
    struct stat first {};
    ASSERT_EQ(stat(PackagePath("zeridarevo-vcc.xml").c_str(), &first), 0);

    // Asked in a process of its own, whose MIME database starts from the
    // folders as they are now.
    CTestChild child([] {
        // Matches by name alone, so no file "a.vcc" has to exist.
        const QMimeType type = QMimeDatabase().mimeTypeForFile("a.vcc", QMimeDatabase::MatchExtension);
        return type.name() == "text/x-voip" && type.inherits("application/xml") ? 0 : 1;
    });
    ASSERT_TRUE(child.Go());
    EXPECT_EQ(child.Wait(), 0);

    // Ours claims the glob now: nothing is written again.
    EXPECT_EQ(RegisterFileType(ContactsType(), sError), EFileTypeRegistration::Claimed);
    struct stat second {};
    ASSERT_EQ(stat(PackagePath("zeridarevo-vcc.xml").c_str(), &second), 0);
    // The inode number would change if the file were replaced, and the modification time if it
    // were rewritten in place.
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
}

TEST_F(FileTypesTest, AnotherTypeOfTheGlobKeepsOursOut)
{
    struct Case
    {
        const char* pszWhere; // a compiled list or a package not compiled yet
        const char* pszFile;
        const char* pszContent;
    };
    // Each case needs a different part of the search: upper case with a flags field behind the
    // glob, a match on the second line of a system list, and a package in mixed case without any
    // compiled list.
    const Case cases[] = {
        {"user globs2", "data/mime/globs2", "# generated\n50:application/x-other:*.VCC:cs\n"},
        {"system globs2", "system/mime/globs2", "50:text/plain:*.txt\n50:application/x-other:*.vcc\n"},
        {"user package", "data/mime/packages/other.xml",
            "<mime-info><mime-type type=\"application/x-other\"><glob pattern=\"*.Vcc\"/></mime-type></mime-info>"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since a claim left from the one before would make the next
        // pass by itself. These objects take over the XDG variables from the fixture's.
        CTestFolder folder;
        folder.UseForXdgFolders();
        CTestEnvironment environment;
        environment.Set("XDG_DATA_DIRS", folder / "system");
        const std::string sPath = folder / c.pszFile;
        std::string sError;
        // Cuts the file name off, leaving the folder to create.
        ASSERT_TRUE(CreateFolders(sPath.substr(0, sPath.rfind('/')), sError)) << sError;
        ASSERT_TRUE(SaveFileAtomically(sPath, c.pszContent, sError)) << sError;
        EXPECT_TRUE(IsGlobClaimed("*.vcc")) << c.pszWhere;
        EXPECT_EQ(RegisterFileType(ContactsType(), sError), EFileTypeRegistration::Claimed) << c.pszWhere;
        struct stat st {};
        EXPECT_NE(stat((folder / "data/mime/packages/zeridarevo-vcc.xml").c_str(), &st), 0) << c.pszWhere;
    }
    // Other globs and other fields of a line do not count.
    CTestFolder folder;
    folder.UseForXdgFolders();
    CTestEnvironment environment;
    environment.Set("XDG_DATA_DIRS", folder / "system");
    std::string sError;
    ASSERT_TRUE(CreateFolders(folder / "system/mime", sError));
    // The first line has the glob where the type belongs and claims "*.vcf", the second has no
    // colons and is skipped, and the third claims a longer glob that merely starts with ours.
    ASSERT_TRUE(SaveFileAtomically(folder / "system/mime/globs2", "50:*.vcc:*.vcf\n*.vcc\n50:a/b:*.vccx\n", sError));
    EXPECT_FALSE(IsGlobClaimed("*.vcc"));
}

TEST_F(FileTypesTest, AFailedCompileLeavesNoPackage)
{
    // No compiler to be found.
    m_environment.Set("PATH", m_folder / "nothing");
    std::string sError;
    // The search for claims needs no compiler, so the failure comes only after the package has
    // been written. That makes the missing file below proof that it was removed again.
    EXPECT_EQ(RegisterFileType(ContactsType(), sError), EFileTypeRegistration::Failed);
    EXPECT_FALSE(sError.empty());
    struct stat st {};
    EXPECT_NE(stat(PackagePath("zeridarevo-vcc.xml").c_str(), &st), 0);
}

} // namespace
} // namespace Zeq::Platform
