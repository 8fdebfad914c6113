/*
 * Runs real backups and restores in a temporary folder and checks what the window was told, the
 * bytes written and the add requests a fake kernel recorded. The work happens on worker threads,
 * but CContactsFileWindow::Run pumps the test thread's messages until the run's last one and then
 * stops the run, so the checks after it see a finished state. Most restores read files put
 * together from the small card and element builders, often just at a limit and one step beyond it.
 * The last two tests cover the registration of the file type, with the desktop's folders
 * redirected into a test folder.
 */
#include "ui/import/ContactsFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QMimeDatabase>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/TestChild.h"
#include "platform/TestEnvironment.h"
#include "platform/TestFolder.h"
#include "ui/import/ContactsFileTesting.h"

namespace Zeq::Ng {
namespace {

// The part that open failures share; the reason after it varies, so tests compare it as a prefix.
// kCorrupt begins with it too, so a match on this prefix alone does not tell damage from another
// failure.
constexpr const char* kFailure = "Failed opening file, error:";
constexpr const char* kCorrupt = "Failed opening file, error:File corrupt";
// Together with kFooter the same frame a backup writes, so elements placed between the two make a
// complete contacts file.
constexpr const char* kHeader = "<?xml version=\"1.0\"?>\r\n<voip>\r\n  <service name=\"Voip Service\">\r\n"
                                "    <contactlist>\r\n";
constexpr const char* kFooter = "    </contactlist>\r\n  </service>\r\n</voip>\r\n";

TContact Account(const std::string& sName)
{
    TContact contact;
    contact.kind = TContact::kAccount;
    contact.userName = sName;
    return contact;
}

// Leaves numberTypes at its default; a test that depends on the types sets them afterwards.
TContact Phone(const std::string& sName, std::array<std::string, 5> numbers)
{
    TContact contact;
    contact.kind = TContact::kPhone;
    contact.userName = sName;
    contact.numbers = std::move(numbers);
    return contact;
}

std::string ReadFile(const std::string& sPath)
{
    std::string sContent;
    std::string sError;
    // EXPECT and not ASSERT, as gtest's ASSERT macros return without a value and this function has
    // to return the text. A failed read marks the test failed and the test goes on.
    EXPECT_TRUE(Platform::ReadWholeFile(sPath, sContent, sError)) << sError;
    return sContent;
}

void WriteFile(const std::string& sPath, const std::string& sContent)
{
    std::string sError;
    // A failure here leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, sContent, sError)) << sError;
}

// A vCard of iLines value lines (its N: line included).
std::string Card(const std::string& sName, int iLines)
{
    std::string sCard = "BEGIN:VCARD\r\nN:" + sName + "\r\n";
    // Starts at 1 because the N: line is the first value line: Card("a", 50) holds N: and 49 NOTE
    // lines. BEGIN and END are not in the count.
    for (int i = 1; i < iLines; ++i)
        sCard += "NOTE:" + std::to_string(i) + "\r\n";
    return sCard + "END:VCARD\r\n\r\n";
}

// A contacts-file contact with iPhones phone lines.
std::string Element(const std::string& sName, int iPhones)
{
    // One line beyond the phones counts towards kMaxLinesPerCard: 49 phones pass as 50 lines, 50
    // phones are one line too many.
    std::string sElement = "      <contact type=\"2\">" + sName + "\r\n";
    for (int i = 0; i < iPhones; ++i)
        sElement += "        <phone type=\"1\">+49" + std::to_string(i) + "</phone>\r\n";
    return sElement + "      </contact>\r\n";
}

std::string Cards(int iCount)
{
    std::string sText;
    // Each name differs, so a long file meets the limit on cards and not the rule about repeated
    // ones.
    for (int i = 0; i < iCount; ++i)
        sText += Card("user" + std::to_string(i), 1);
    return sText;
}

// gtest builds a new fixture for each test, so neither files nor recorded requests carry over. The
// CContactsFile objects are locals of the tests and therefore end, with their threads, before the
// kernel and the window they use.
class ContactsFileTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& sName) const { return m_folder / sName; }

    Platform::CTestFolder m_folder;
    CFakeContactsFileKernel m_kernel;
    CContactsFileWindow m_window;
};

TEST_F(ContactsFileTest, BacksUpTheOwnContactsFileAndRestoresTheSameKinds)
{
    // All five slots filled, to show the order and the type numbers in the file: his types 4 and 5
    // are written as 5 and 4, and the restore has to turn them back.
    TContact bob = Phone("bob", {"+4930111", "+4930222", "+49171333", "+4930444", "+4930555"});
    bob.numberTypes = {1, 2, 3, 4, 5};
    // Gaps in the slots: only the two filled ones are written, each with its own type.
    TContact carl = Phone("carl", {"", "+4930666", "+49171777", "", ""});
    carl.numberTypes = {1, 2, 3, 4, 5};
    TContact outlook = Phone("dora", {"+4930888", "", "", "", ""});
    outlook.kind = TContact::kOutlook;
    // Five contacts are stored and three reach the file: dora is an Outlook contact and erik a
    // phone contact without a number.
    for (const TContact& contact : {Account("anna"), bob, carl, outlook, Phone("erik", {})})
        m_kernel.Store(contact);
    CContactsFile file(m_kernel);

    const TContactsFileOutcome saved = m_window.Run(file, Export, Path("backup.vcc"), "vcc");
    EXPECT_EQ(saved.iResult, Exported);
    // Compared byte for byte, as the line ends, the indentation and the order of the contacts are
    // part of the format.
    EXPECT_EQ(ReadFile(Path("backup.vcc")), "<?xml version=\"1.0\"?>\r\n"
                                            "<voip>\r\n"
                                            "  <service name=\"Voip Service\">\r\n"
                                            "    <contactlist>\r\n"
                                            "      <contact type=\"1\">anna\r\n"
                                            "      </contact>\r\n"
                                            "      <contact type=\"2\">bob\r\n"
                                            "        <phone type=\"1\">+4930111</phone>\r\n"
                                            "        <phone type=\"2\">+4930222</phone>\r\n"
                                            "        <phone type=\"3\">+49171333</phone>\r\n"
                                            "        <phone type=\"5\">+4930444</phone>\r\n"
                                            "        <phone type=\"4\">+4930555</phone>\r\n"
                                            "      </contact>\r\n"
                                            "      <contact type=\"2\">carl\r\n"
                                            "        <phone type=\"2\">+4930666</phone>\r\n"
                                            "        <phone type=\"3\">+49171777</phone>\r\n"
                                            "      </contact>\r\n"
                                            "    </contactlist>\r\n"
                                            "  </service>\r\n"
                                            "</voip>\r\n");

    // A kernel with nothing stored, because a restore passes over contacts the store already has.
    CFakeContactsFileKernel empty;
    CContactsFile restore(empty);
    const TContactsFileOutcome restored = m_window.Run(restore, Import, Path("backup.vcc"), "vcc");
    EXPECT_EQ(restored.asked, 3u);
    EXPECT_EQ(restored.iResult, ContactsAdded);
    const std::vector<TContact> added = empty.Added();
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0].userName, "anna");
    EXPECT_EQ(added[0].kind, TContact::kAccount);
    EXPECT_EQ(added[1].userName, "bob");
    EXPECT_EQ(added[1].kind, TContact::kPhone);
    EXPECT_EQ(added[1].numbers, bob.numbers);
    EXPECT_EQ(added[1].numberTypes, bob.numberTypes);
    EXPECT_EQ(added[2].kind, TContact::kPhone);
    // The restore fills the slots from the first one on: +4930666 was in carl's second slot and
    // comes back in the first. Its type 2 moves with it, so the kind of number survives although
    // the position does not.
    EXPECT_EQ(added[2].numbers, (std::array<std::string, 5> {"+4930666", "+49171777", "", "", ""}));
    EXPECT_EQ(added[2].numberTypes[0], 2);
    EXPECT_EQ(added[2].numberTypes[1], 3);
    // One pause before each request.
    EXPECT_EQ(empty.pausedMs.load(), 3 * CContactsFile::kAddPauseMs);
}

TEST_F(ContactsFileTest, AVCardBackupSkipsTheOwnCardAndStoredContactsOnRestore)
{
    TContact own = Account("Me");
    own.firstName = "Myself";
    m_kernel.ownProfile = own;
    m_kernel.Store(Account("anna"));
    m_kernel.Store(Phone("bob", {"+4930111", "", "", "", ""}));
    CContactsFile file(m_kernel);
    // Extensions match without regard to case.
    ASSERT_EQ(m_window.Run(file, Export, Path("backup.VCF"), "VCF").iResult, Exported);
    const std::string sText = ReadFile(Path("backup.VCF"));
    // The user's own card comes before the stored contacts, with the profile's first name as FN.
    EXPECT_TRUE(sText.starts_with("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Me\r\nFN:Myself\r\n")) << sText;

    CFakeContactsFileKernel other;
    // Differs from the card's "Me" in case only, and must still be recognised as the user's own.
    other.sAccountUserName = "me";
    other.Store(Account("anna"));
    CContactsFile restore(other);
    // Of the three cards, Me is the user's own and anna is stored already, which leaves bob as the
    // one to ask about.
    const TContactsFileOutcome restored = m_window.Run(restore, Import, Path("backup.VCF"), "VCF");
    EXPECT_EQ(restored.asked, 1u);
    EXPECT_EQ(restored.iResult, ContactsAdded);
    ASSERT_EQ(other.Added().size(), 1u);
    EXPECT_EQ(other.Added()[0].userName, "bob");
    EXPECT_EQ(other.Added()[0].kind, TContact::kPhone);

    // Everything there already: nothing to ask, nothing added.
    other.Store(Phone("bob", {"+4930111", "", "", "", ""}));
    const TContactsFileOutcome again = m_window.Run(restore, Import, Path("backup.VCF"), "vcf");
    EXPECT_FALSE(again.asked.has_value());
    EXPECT_EQ(again.iResult, NoContactAdded);
    // Still the one request from the run before; this kernel's record grows over both runs.
    EXPECT_EQ(other.Added().size(), 1u);
}

TEST_F(ContactsFileTest, ReadsAFileByItsRules)
{
    struct Case
    {
        const char* pszName;
        const char* pszExtension;
        std::string sContent;
        int iResult;
        // What the text of the last message must start with; an empty string fits any text, so
        // those cases check the result alone.
        const char* pszText;
        size_t uiKept = 0; // of a failed file: the contacts read before the damage
    };
    // The limits come in pairs, the last size that passes and the first that fails. Repeating a
    // card directly after itself is corrupt, and so is an END without its BEGIN; in both cases the
    // one card before stays on offer, while the valid card b after the stray END is no longer
    // read. The file with CR only is one long line, in which no card is found, so it ends without
    // a contact and not as corrupt.
    const Case cases[] = {
        {"header and footer only", "vcc", std::string(kHeader) + kFooter, NoContactAdded, ""},
        {"50 lines in a card", "vcf", Card("a", 50), ContactsAdded, ""},
        {"51 lines in a card", "vcf", Card("a", 51), ImportFailed, kCorrupt},
        {"the same card twice", "vcf", Card("a", 2) + Card("a", 2), ImportFailed, kCorrupt, 1},
        {"a begin after a begin", "vcf", "BEGIN:VCARD\r\nBEGIN:VCARD\r\nN:a\r\nEND:VCARD\r\n", ImportFailed, kCorrupt},
        {"an end after an end", "vcf", Card("a", 1) + "END:VCARD\r\n" + Card("b", 1), ImportFailed, kCorrupt, 1},
        {"50 lines in a contact", "vcc", kHeader + Element("a", 49) + kFooter, ContactsAdded, ""},
        {"51 lines in a contact", "vcc", kHeader + Element("b", 1) + Element("a", 50) + kFooter, ImportFailed,
            kCorrupt, 1},
        {"the same contact twice", "vcc", kHeader + Element("a", 1) + Element("a", 1) + kFooter, ImportFailed,
            kCorrupt, 1},
        {"2501 contacts", "vcc",
            [] {
                std::string sText = kHeader;
                // Runs up to and including kMaxCards, which makes 2501 contacts, of which the
                // first 2500 are kept.
                for (int i = 0; i <= CContactsFile::kMaxCards; ++i)
                    sText += Element("p" + std::to_string(i), 1);
                return sText + kFooter;
            }(),
            ImportFailed, kCorrupt, size_t(CContactsFile::kMaxCards)},
        // Lines end at LF only; a lone CR stays inside its line.
        {"CR-only lines", "vcf", "BEGIN:VCARD\rN:a\rEND:VCARD\r", NoContactAdded, ""},
        {"no such file", "vcf", "", ImportFailed, kFailure},
    };
    for (const Case& c : cases) {
        const std::string sPath = Path("restore." + std::string(c.pszExtension));
        // Cases share a path per extension. Without this the last case, which writes nothing,
        // would find the CR-only file of the case before it and end as NoContactAdded.
        unlink(sPath.c_str());
        if (!c.sContent.empty())
            WriteFile(sPath, c.sContent);
        // New for each case, so that Added() counts the requests of this file only and no contact
        // is recorded from an earlier one.
        CFakeContactsFileKernel kernel;
        CContactsFile file(kernel);
        const TContactsFileOutcome outcome = m_window.Run(file, Import, sPath, c.pszExtension);
        EXPECT_EQ(outcome.iResult, c.iResult) << c.pszName;
        EXPECT_TRUE(outcome.sText.starts_with(c.pszText)) << c.pszName << ": " << outcome.sText;
        // When nothing was read before the damage no question is asked at all, which value_or(0)
        // treats as a count of 0.
        if (c.iResult == ImportFailed) {
            // A file judged corrupt offers and adds what was read before.
            EXPECT_EQ(outcome.asked.value_or(0), c.uiKept) << c.pszName;
            EXPECT_EQ(kernel.Added().size(), c.uiKept) << c.pszName;
        }
    }
}

// A name that comes back after other cards is asked for once.
TEST_F(ContactsFileTest, ANameTwiceApartIsAskedForOnce)
{
    const std::string sPath = Path("apart.vcf");
    // The b between the two a cards matters: directly after each other they would make the file
    // corrupt, apart the second is dropped without a failure.
    WriteFile(sPath, Card("a", 2) + Card("b", 2) + Card("a", 2));
    CFakeContactsFileKernel kernel;
    CContactsFile file(kernel);
    const TContactsFileOutcome outcome = m_window.Run(file, Import, sPath, "vcf");
    EXPECT_EQ(outcome.iResult, ContactsAdded);
    EXPECT_EQ(outcome.asked, 2u);
    const std::vector<TContact> added = kernel.Added();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].userName, "a");
    EXPECT_EQ(added[1].userName, "b");
}

TEST_F(ContactsFileTest, A2501stCardIsCorruptAfter2500WereHandled)
{
    WriteFile(Path("many.vcf"), Cards(CContactsFile::kMaxCards));
    CContactsFile file(m_kernel);
    const TContactsFileOutcome full = m_window.Run(file, Import, Path("many.vcf"), "vcf");
    EXPECT_EQ(full.asked, size_t(CContactsFile::kMaxCards));
    EXPECT_EQ(full.iResult, ContactsAdded);
    EXPECT_EQ(m_kernel.Added().size(), size_t(CContactsFile::kMaxCards));
    // 2500 requests at 5 ms each make 12500 ms. The fake only adds the pauses up, so the test does
    // not sleep through them.
    EXPECT_EQ(m_kernel.pausedMs.load(), CContactsFile::kMaxCards * CContactsFile::kAddPauseMs);

    CFakeContactsFileKernel kernel;
    WriteFile(Path("more.vcf"), Cards(CContactsFile::kMaxCards + 1));
    CContactsFile more(kernel);
    const TContactsFileOutcome over = m_window.Run(more, Import, Path("more.vcf"), "vcf");
    EXPECT_EQ(over.iResult, ImportFailed);
    EXPECT_EQ(over.sText, kCorrupt);
    // One lookup for each card within the limit: the card over it ends the reading before the
    // store is asked about it.
    EXPECT_EQ(kernel.lookups.load(), CContactsFile::kMaxCards);
    EXPECT_EQ(kernel.Added().size(), size_t(CContactsFile::kMaxCards)) << "the cards before the limit";
}

// A backup holds no more contacts than a restore reads: a list above the
// limit is refused and the older backup stays as it was.
TEST_F(ContactsFileTest, ABackupARestoreWouldRefuseIsNotWritten)
{
    // Exactly as many as a restore reads, so this backup must still be written and restored whole.
    for (int i = 0; i < CContactsFile::kMaxCards; ++i)
        m_kernel.Store(Account("u" + std::to_string(i)));
    CContactsFile file(m_kernel);
    ASSERT_EQ(m_window.Run(file, Export, Path("full.vcc"), "vcc").iResult, Exported);
    const std::string sFull = ReadFile(Path("full.vcc"));
    // A separate kernel, since in m_kernel all of these contacts are stored and there would be
    // nothing to add.
    CFakeContactsFileKernel restoring;
    CContactsFile restore(restoring);
    EXPECT_EQ(m_window.Run(restore, Import, Path("full.vcc"), "vcc").iResult, ContactsAdded);
    EXPECT_EQ(restoring.Added().size(), size_t(CContactsFile::kMaxCards));

    // Now 2501 contacts. The new name sorts before the others, so it is the number of contacts
    // that counts and not where the new one stands.
    m_kernel.Store(Account("one-more"));
    const TContactsFileOutcome over = m_window.Run(file, Export, Path("full.vcc"), "vcc");
    EXPECT_EQ(over.iResult, ExportFailed);
    EXPECT_NE(over.sText.find("more than 2500 contacts"), std::string::npos) << over.sText;
    EXPECT_EQ(ReadFile(Path("full.vcc")), sFull);
}

TEST_F(ContactsFileTest, AFileAboveTheLimitIsNotRead)
{
    const std::string sPath = Path("huge.vcf");
    WriteFile(sPath, Card("a", 1));
    // Lengthens the file to 16777217 bytes, one more than 16 << 20, without writing them. The card
    // at its start is valid, so a restore that did read the file would have a contact to offer.
    ASSERT_EQ(truncate(sPath.c_str(), off_t(CContactsFile::kMaxFileBytes) + 1), 0);
    CContactsFile file(m_kernel);
    const TContactsFileOutcome outcome = m_window.Run(file, Import, sPath, "vcf");
    EXPECT_EQ(outcome.iResult, ImportFailed);
    EXPECT_TRUE(outcome.sText.starts_with(kFailure)) << outcome.sText;
    // Needed beside the check of the prefix, which the corrupt message would pass as well: the
    // size has a reason of its own.
    EXPECT_NE(outcome.sText, kCorrupt);
}

TEST_F(ContactsFileTest, NoRequestWithoutTheUsersYes)
{
    WriteFile(Path("two.vcf"), Card("a", 1) + Card("b", 1));
    CContactsFile file(m_kernel);
    // The last argument is the answer to the question. A no ends the run as NoContactAdded, the
    // same result as a file with nothing new.
    const TContactsFileOutcome refused = m_window.Run(file, Import, Path("two.vcf"), "vcf", false);
    EXPECT_EQ(refused.asked, 2u);
    EXPECT_EQ(refused.iResult, NoContactAdded);
    EXPECT_TRUE(m_kernel.Added().empty());

    // Requests that went nowhere (logged off meanwhile) add nothing.
    m_kernel.bLoggedOn = false;
    EXPECT_EQ(m_window.Run(file, Import, Path("two.vcf"), "vcf").iResult, NoContactAdded);
    // The fake records a request before it returns false, so both show up here although none was
    // sent. It also shows that the first failure does not keep the second contact from being
    // tried.
    EXPECT_EQ(m_kernel.Added().size(), 2u);
}

// A window that lets the run's messages go unanswered.
class CSilentWindow : public Platform::IWindowProc
{
public:
    CSilentWindow() : hWnd(Platform::CreateWindowHandle(*this)) { }
    ~CSilentWindow() override { Platform::DestroyWindowHandle(hWnd); }
    // AskToAdd is dropped like any other message, so ConfirmAdd is not called and a restore stays
    // at its question until it is stopped. A message still queued from a stopped run ends up here
    // when a later Run pumps the same thread's queue, and cannot pass for one of that run's.
    void WindowProc(Platform::HWND, Platform::UINT, Platform::WPARAM, Platform::LPARAM, Platform::TPayloadPtr&) override
    {
    }
    const Platform::HWND hWnd;
};

// A restore stopped while it reads or waits for the user's answer ends
// there without a request, and the next restore of the same object runs to
// its end; an object ended while its restore waits ends that restore.
TEST_F(ContactsFileTest, AStoppedRestoreLetsTheNextOneRun)
{
    WriteFile(Path("two.vcf"), Card("a", 1) + Card("b", 1));
    CSilentWindow silent;
    CContactsFile file(m_kernel);
    file.Start(silent.hWnd, CContactsFileWindow::kMessage, Import, Path("two.vcf"), "vcf");
    // Whether this meets the restore while it reads or at its question depends on timing; both
    // must end without a request.
    file.Stop(Import);
    EXPECT_TRUE(m_kernel.Added().empty());

    // Asks and adds only if the stop belonged to the run before: a stop that lasted would end this
    // restore as well.
    const TContactsFileOutcome outcome = m_window.Run(file, Import, Path("two.vcf"), "vcf");
    EXPECT_EQ(outcome.asked, 2u);
    EXPECT_EQ(outcome.iResult, ContactsAdded);
    EXPECT_EQ(m_kernel.Added().size(), 2u);

    CFakeContactsFileKernel other;
    {
        CContactsFile ended(other);
        // No Stop here: leaving the scope has to end the waiting restore by itself, or the test
        // would hang at the closing brace.
        ended.Start(silent.hWnd, CContactsFileWindow::kMessage, Import, Path("two.vcf"), "vcf");
    }
    EXPECT_TRUE(other.Added().empty());
}

// A name or number longer than the add request carries is left out and
// named, never cut into another contact; a letter of two bytes counts two.
TEST_F(ContactsFileTest, ANameTooLongForTheRequestIsLeftOutAndNamed)
{
    std::string sFits = "a";
    std::string sTooLong;
    // Both names come to 20 letters, so counting letters would treat them alike. In bytes the
    // first is 1 + 19 * 2 = 39, just kMaxNameBytes, and the second 20 * 2 = 40.
    for (int i = 0; i < 19; ++i) {
        sFits += "\xD0\x96"; // 39 bytes
        sTooLong += "\xD0\x96";
    }
    sTooLong += "\xD0\x96"; // 40 bytes
    // 40 bytes with the plus sign. The name "num" is short, so it is the number alone that leaves
    // this contact out.
    const std::string sLongNumber = "+" + std::string(39, '1');
    WriteFile(Path("names.vcc"),
        kHeader + Element(sFits, 1) + Element(sTooLong, 1) + "      <contact type=\"2\">num\r\n"
            + "        <phone type=\"1\">" + sLongNumber + "</phone>\r\n      </contact>\r\n" + kFooter);
    CContactsFile file(m_kernel);
    const TContactsFileOutcome outcome = m_window.Run(file, Import, Path("names.vcc"), "vcc");
    EXPECT_EQ(outcome.asked, 1u);
    // Names the contacts in the order of the file, the one with the long number by its user name.
    EXPECT_EQ(outcome.sAskedNote,
        "Left out, as a name or number is too long for the service: " + sTooLong + ", num");
    EXPECT_EQ(outcome.iResult, ContactsAdded);
    // The note went out with the question and is not repeated in the last message.
    EXPECT_EQ(outcome.sText, "");
    const std::vector<TContact> added = m_kernel.Added();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].userName, sFits);

    // With nothing left to add the last message names them.
    CFakeContactsFileKernel kernel;
    WriteFile(Path("long.vcc"), kHeader + Element(sTooLong, 1) + kFooter);
    CContactsFile only(kernel);
    const TContactsFileOutcome alone = m_window.Run(only, Import, Path("long.vcc"), "vcc");
    EXPECT_FALSE(alone.asked.has_value());
    EXPECT_EQ(alone.iResult, NoContactAdded);
    EXPECT_EQ(alone.sText, "Left out, as a name or number is too long for the service: " + sTooLong);
    EXPECT_TRUE(kernel.Added().empty());
}

TEST_F(ContactsFileTest, AnUnwritableFolderKeepsTheOldBackup)
{
    const std::string sFolder = Path("backups");
    std::string sError;
    ASSERT_TRUE(Platform::CreateFolders(sFolder, sError)) << sError;
    const std::string sBackup = sFolder + "/backup.vcf";
    // Not a vCard, which does not matter: a backup does not read the old file, and only these
    // bytes have to survive.
    WriteFile(sBackup, "old");
    // Root writes anywhere: the run then goes as another user.
    const bool bRoot = geteuid() == 0;
    // Opens the test folder to other users, as the child may run as one and must get through it to
    // the backup.
    ASSERT_EQ(chmod(m_folder.Path().c_str(), 0755), 0);
    // As root the folder keeps 0755 and the child's other user cannot write to what root owns. For
    // anyone else the write permission goes, which holds the owner back too.
    ASSERT_EQ(chmod(sFolder.c_str(), bRoot ? 0755 : 0555), 0);
    // The old file stays writable for its owner, so without root only the folder stands in the
    // way. A backup that overwrote the file in place would succeed there and lose "old".
    ASSERT_EQ(chmod(sBackup.c_str(), 0644), 0);
    // A process of its own, because giving up root cannot be taken back and would stay with the
    // tests that follow.
    Platform::CTestChild child([&] {
        // The group goes first: once the user is changed the process may no longer change its
        // group. Exit code 2 tells a failed switch from 1, a wrong outcome of the backup.
        if (bRoot && (setgid(65534) != 0 || setuid(65534) != 0))
            return 2;
        CFakeContactsFileKernel kernel;
        kernel.Store(Account("anna"));
        CContactsFile file(kernel);
        CContactsFileWindow window;
        const TContactsFileOutcome outcome = window.Run(file, Export, sBackup, "vcf");
        return outcome.iResult == ExportFailed && outcome.sText.starts_with(kFailure) ? 0 : 1;
    });
    ASSERT_TRUE(child.Go());
    EXPECT_EQ(child.Wait(), 0);
    // Gives the owner write permission again, without which the file in the folder could not be
    // deleted.
    chmod(sFolder.c_str(), 0700);
    EXPECT_EQ(ReadFile(sBackup), "old");
}

TEST(ContactsFileTypeTest, TheFirstConstructionMakesVccKnown)
{
    Platform::CTestFolder folder;
    // Sends the registration into the test folder and leaves the desktop settings of whoever runs
    // the test alone.
    folder.UseForXdgFolders();
    const std::string sPackage = folder / "data/mime/packages/zeridarevo-vcc.xml";
    CFakeContactsFileKernel kernel;
    {
        // The object ends at once, and its end waits for the registration thread, so the package
        // file can be checked right after the scope.
        const CContactsFile file(kernel);
    }
    struct stat first {};
    ASSERT_EQ(stat(sPackage.c_str(), &first), 0);
    // Asked in a process of its own, whose MIME database starts from the
    // folders as they are now.
    Platform::CTestChild child([] {
        // Goes by the name alone, so no file a.vcc has to exist.
        const QMimeType type = QMimeDatabase().mimeTypeForFile("a.vcc", QMimeDatabase::MatchExtension);
        return type.name() == "text/x-voip" ? 0 : 1;
    });
    ASSERT_TRUE(child.Go());
    EXPECT_EQ(child.Wait(), 0);

    {
        const CContactsFile again(kernel);
    }
    struct stat second {};
    ASSERT_EQ(stat(sPackage.c_str(), &second), 0);
    // The second construction must leave the package as it is. Replacing the file would show as a
    // new inode, rewriting it in place as a new modification time.
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

    // Another program's type of the glob keeps ours out.
    Platform::CTestFolder other;
    other.UseForXdgFolders();
    std::string sError;
    ASSERT_TRUE(Platform::CreateFolders(other / "data/mime/packages", sError)) << sError;
    // Only the package's XML is put there, with no compiled database beside it; its glob must be
    // enough to keep the type out.
    WriteFile(other / "data/mime/packages/other.xml",
        "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "<mime-type type=\"application/x-other\"><comment>Other</comment><glob pattern=\"*.vcc\"/></mime-type>\n"
        "</mime-info>\n");
    {
        const CContactsFile blocked(kernel);
    }
    // stat has to fail, which means that no package was written; the contents of second are not
    // used.
    EXPECT_NE(stat((other / "data/mime/packages/zeridarevo-vcc.xml").c_str(), &second), 0);
}

TEST(ContactsFileTypeTest, TheConstructionDoesNotWaitForTheMimeCompiler)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    std::string sError;
    ASSERT_TRUE(Platform::CreateFolders(folder / "bin", sError)) << sError;
    // Waits up to 5 s for the test's word, then notes that it ran.
    const std::string sTool = folder / "bin/update-mime-database";
    // The script's $0 is the path it was started by, so its marker files appear beside it, where
    // the test looks for them. The limit on the wait lets a construction that does block come to
    // an end and fail the check on .ran, where it would otherwise hang.
    WriteFile(sTool,
        "#!/bin/sh\n"
        "touch \"$0.started\"\n"
        "i=0\n"
        "while [ ! -e \"$0.go\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
        "touch \"$0.ran\"\n");
    ASSERT_EQ(chmod(sTool.c_str(), 0755), 0);
    Platform::CTestEnvironment environment;
    // In front of the old PATH, so that this script is found before an installed tool; the rest
    // stays, as the script needs touch and sleep.
    environment.Set("PATH", folder / "bin:" + std::string(std::getenv("PATH")));
    const auto Exists = [](const std::string& sPath) { return access(sPath.c_str(), F_OK) == 0; };
    CFakeContactsFileKernel kernel;
    {
        const CContactsFile file(kernel);
        // The word to go on has not been given yet, so .ran could be here only if the construction
        // had sat out the script's 5 s.
        EXPECT_FALSE(Exists(sTool + ".ran")) << "the construction waited for update-mime-database";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The thread may take a while to get to the tool, so the test polls for up to 10 s. Seeing
        // .started proves that the script was running while the object was already usable.
        while (!Exists(sTool + ".started") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(Exists(sTool + ".started")) << "update-mime-database was not run";
        // Given inside the scope, because the object's end waits for the script and would
        // otherwise last until the script's own limit.
        WriteFile(sTool + ".go", "");
    }
    // The object's end waits for the registration.
    EXPECT_TRUE(Exists(sTool + ".ran"));
    EXPECT_TRUE(Exists(folder / "data/mime/packages/zeridarevo-vcc.xml"));
}

} // namespace
} // namespace Zeq::Ng
