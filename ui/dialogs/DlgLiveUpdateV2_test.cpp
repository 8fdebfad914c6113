/*
 * Drives the live update dialog from its first request to restart or refusal, against a fake site
 * answering from a map of files and a program folder made for the test. SetUp prepares folder,
 * site and signed list; a test changes what it needs before Run opens the modal dialog, and a
 * function given to Run plays the user and lets the site answer requests one at a time or all at
 * once. That function runs inside the modal loop, where the window's state can be read. The
 * countdown runs on a tick source that the tests advance.
 */
#include "ui/dialogs/DlgLiveUpdateV2.h"
#include "ui/dialogs/LiveUpdateTesting.h"

#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <QImage>
#include <QTest>
#include <QTimer>

#include "client/kernel/TranslatedStrings.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

void Write(const std::string& sPath, const std::string& sBytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are on file when
    // Write returns. Binary mode keeps "\n" and library bytes as given.
    std::ofstream(sPath, std::ios::binary | std::ios::trunc) << sBytes;
}

// Builds an archive with one deflated item through a file in a folder of its own and returns the
// archive's bytes, ready to be served by the fake site.
std::string Zip(const std::string& sItem, const std::string& sBytes)
{
    const CTestFolder folder;
    zipFile hZip = zipOpen64((folder / "a.zip").c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info {};
    zipOpenNewFileInZip64(hZip, sItem.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0);
    zipWriteInFileInZip(hZip, sBytes.data(), static_cast<unsigned>(sBytes.size()));
    zipCloseFileInZip(hZip);
    // Closing writes the archive's central directory, so the file has to be read back after this
    // and not before.
    zipClose(hZip, nullptr);
    return ReadFileText(folder / "a.zip");
}

// The first line is the version, matching "en.lang=2" in the version reply. The 3000 equal letters
// make 3002 bytes that pack to well under 1 kB, so packed and plain size are easy to tell apart in
// the list.
const std::string kNewTexts = "2\n" + std::string(3000, 't');
const std::string kNewLibrary(5000, 'L');

// A program folder holding "en.lang" of version 1 and "old.bin"; the update
// brings "en.lang" 2 (packed) and the new "libnew.so" (plain only) and
// deletes "old.bin", all listed and signed with the test's key.
class DlgLiveUpdateV2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        InstallStringTable(GetEnglishStringTable());
        // The content is the installed version: "1" is older than the "2" the site offers, and
        // equal to the "1" of the up-to-date test.
        Write(m_folder / "en.lang", "1");
        Write(m_folder / "old.bin", "old");
        // DIRECTORY becomes the first part of each request's path, as in "/update/en.lang.zip".
        // The folder has no libnew.so, so that file counts as new whatever its version.
        m_site.sVersionReply = "DIRECTORY=update\r\nen.lang=2\r\nlibnew.so=1.0.0.0\r\nDELETE=old.bin\r\n";
        m_site.files["/update/en.lang.zip"] = Zip("en.lang", kNewTexts);
        // No "libnew.so.zip" is served, which makes the dialog fall back to the plain form after
        // asking for the packed one.
        m_site.files["/update/libnew.so"] = kNewLibrary;
        // Keys are made anew by each SetUp, so a list signed before a repeated SetUp no longer
        // fits the installed public key. Sign below needs the private key from here.
        ASSERT_TRUE(MakeUpdateSigningKeys(m_sPrivateKey, m_sPublicKey));
        SetUpdateSigningKey(m_sPublicKey);
        Sign({{"en.lang", kNewTexts}, {"libnew.so", kNewLibrary}}, m_sPrivateKey);
        m_dialog.SetLinks(&m_site);
        // Records code and reason as one string, for example "5 Application was LiveUpdated",
        // instead of ending the test process. An empty list afterwards means no exit was asked
        // for.
        m_dialog.SetExitApplication([this](int32_t iCode, const std::string& sReason) {
            m_exits.push_back(std::to_string(iCode) + " " + sReason);
        });
    }
    void TearDown() override
    {
        SetUpdateSigningKey("");
        SetResourceTables(nullptr);
        // Handles messages still queued while m_dialog exists; the fixture's members are destroyed
        // after TearDown.
        PumpUntilIdle();
    }

    // Replaces the site's signed list with one for the given contents. Size and hash are those of
    // the unpacked bytes even where the site serves a zip: en.lang is listed with 3002 bytes, not
    // with the size of its archive.
    void Sign(const std::vector<std::pair<std::string, std::string>>& contents, const std::string& sKey)
    {
        std::vector<TUpdateManifestEntry> entries;
        for (const auto& [sName, sBytes] : contents)
            entries.push_back({sName, sBytes.size(), HashUpdateBytes(sBytes)});
        ASSERT_TRUE(FormatUpdateManifest(entries, sKey, m_site.files["/update/liveupdate.manifest"]));
    }

    // Runs the dialog; act runs once it shows, inside its modal loop, and
    // ends it with Close unless it ended otherwise.
    INT_PTR Run(bool bStartNow, uint32_t uiReason, const std::function<void()>& act)
    {
        // Queued before the modal loop exists and run by that loop, since Run below does not
        // return until the dialog ends. A zero delay is enough for that.
        QTimer::singleShot(0, [&] {
            if (m_dialog.GetSafeHwnd() == kNoWindow)
                return;
            act();
            // act may have ended the dialog itself, by Restart Now or the countdown, and then no
            // window is left to click. A failed ASSERT inside act returns from act alone, so this
            // click still closes the dialog and the test goes on.
            if (m_dialog.GetSafeHwnd() != kNoWindow)
                Click(CDlgLiveUpdateV2::kCloseButton);
        });
        return m_dialog.Run(bStartNow, uiReason);
    }

    void Click(UINT uiId)
    {
        CWnd* pButton = m_dialog.GetDlgItem(uiId);
        ASSERT_NE(pButton, nullptr);
        // Goes through the Qt widget as a real mouse press and release, so the button's own
        // handling and the message map are exercised, not just the handler.
        QTest::mouseClick(WidgetOf(*pButton), Qt::LeftButton);
        // Lets the messages caused by the click run, so the caller can check their effect in its
        // next line.
        PumpUntilIdle();
    }

    // This and the two helpers below need the dialog's window, so they belong inside the function
    // given to Run.
    bool Shows(UINT uiId) { return m_dialog.GetDlgItem(uiId)->IsWindowVisible(); }
    bool Enabled(UINT uiId) { return m_dialog.GetDlgItem(uiId)->IsWindowEnabled(); }
    // Column 3 holds the progress of a file as received and total size, such as "0/4 kB".
    std::string Cell(int iRow, int iColumn) { return m_dialog.GetList().GetItemText(iRow, iColumn); }

    // Expects the folder as SetUp left it, including that no backup of en.lang stayed behind.
    // Downloaded ".new" files are not looked at here, because a refused update may leave them;
    // tests that care check them separately.
    void ExpectProgramUntouched()
    {
        EXPECT_EQ(ReadFileText(m_folder / "en.lang"), "1");
        EXPECT_EQ(ReadFileText(m_folder / "libnew.so"), "<none>");
        EXPECT_EQ(ReadFileText(m_folder / "old.bin"), "old");
        EXPECT_EQ(ReadFileText(m_folder / "en.lang.old"), "<none>");
    }

    // The order of the members matters: the tick source outlives its scoped use, the folder exists
    // before the site takes its path, and the dialog, declared last, is destroyed first while the
    // site it uses as its links is still there.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
    CTestFolder m_folder;
    CFakeUpdateSite m_site {m_folder.Path(), [] { PumpUntilIdle(); }};
    std::string m_sPrivateKey;
    std::string m_sPublicKey;
    std::vector<std::string> m_exits;
    CDlgLiveUpdateV2 m_dialog;
};

TEST_F(DlgLiveUpdateV2Test, TheTextsAreTheProgramsOwn)
{
    // The placeholders are part of the contract, since the dialog fills them in order: text 970
    // takes count, product name and seconds, giving "2 files successfully updated" and "will
    // restart in 10 seconds".
    const std::map<uint32_t, std::string> texts {
        {292, "While calls are in progress, the LiveUpdate functionality is blocked."},
        {773, "Checking for updates..."}, {813, "Close"}, {877, "Starting LiveUpdate..."},
        {898, "Unable to get the list of files that need to be updated."}, {963, "Please try again later."},
        {964, "Sorry, unable to get the size of %s."}, {965, "Getting size of %s..."},
        {966, "Sorry, unable to check for updates."}, {967, "Downloading list of files that need to be updated..."},
        {968, "The installed %s software is up-to-date."}, {969, "Sorry, %s could not be downloaded."},
        {970, "%d files successfully updated\r\n%s will restart in %d seconds."},
        {971, "Updates are available, click the 'Update Now' button to start the LiveUpdate."},
        {972, "Downloading %s..."}, {973, "Unable to restart %s, please restart %s manually."},
        {974, "Unable to unzip %s."}, {975, "Unable to delete %s."}, {976, "Unable to rename %s."},
        {977, "Sorry, you do not have the required privileges to update %s.\r\nPlease ask your administrator to "
              "perform the update."},
        {33121, "Connecting to the version servers..."}, {33122, "Sorry, unable to connect to the version servers."}};
    for (const auto& [uiId, sText] : texts)
        EXPECT_EQ(LoadTranslatedString(uiId), sText) << uiId;
}

TEST_F(DlgLiveUpdateV2Test, AnUpdateIsSizedFetchedCheckedSwappedAndRestartsAfterTheCountdown)
{
    std::vector<std::string> sizes;
    std::string sProgress;
    EXPECT_EQ(Run(true, 3,
                  [&] {
                      // The list, the signed list, the packed size of en.lang and of libnew.so.
                      for (int i = 0; i < 4; ++i)
                          m_site.ServeOne();
                      EXPECT_EQ(m_dialog.GetStatus(), "Getting size of libnew.so...");
                      // Its plain size: the last one, so the downloads start.
                      m_site.ServeOne();
                      // Taken before any file arrives, so the received part is 0. The total is in
                      // whole units of 1024 bytes, cut off: 5000 bytes of libnew.so give 4, and
                      // the packed en.lang gives 0.
                      sizes = {Cell(0, 3), Cell(1, 3)};
                      EXPECT_EQ(m_dialog.GetStatus(), "Downloading en.lang...");
                      m_site.ServeOne();
                      EXPECT_EQ(m_dialog.GetStatus(), "Downloading libnew.so...");
                      m_site.ServeOne();
                      // The last file has arrived and the countdown has begun, yet the row still
                      // shows its final 4 of 4 kB.
                      sProgress = Cell(1, 3);
                      EXPECT_EQ(m_dialog.GetStatus(),
                          "2 files successfully updated\r\nZeriDarevo will restart in 10 seconds.");
                      EXPECT_EQ(m_dialog.GetShownPicture(), CDlgLiveUpdateV2::kDonePicture);
                      // During the countdown the files are already swapped, so the user can
                      // restart sooner but not close the dialog and stay in the old client.
                      EXPECT_FALSE(Enabled(CDlgLiveUpdateV2::kCloseButton));
                      EXPECT_TRUE(Shows(CDlgLiveUpdateV2::kRestartNowButton));
                      // Enter and Escape do nothing; nine seconds on, one is left.
                      QTest::keyClick(WidgetOf(m_dialog), Qt::Key_Return);
                      QTest::keyClick(WidgetOf(m_dialog), Qt::Key_Escape);
                      for (int i = 0; i < 9; ++i)
                          AdvanceAndPump(m_clock, 1000);
                      EXPECT_EQ(m_dialog.GetStatus(),
                          "2 files successfully updated\r\nZeriDarevo will restart in 1 seconds.");
                      EXPECT_EQ(m_site.iRestarts, 0);
                      // The tenth second takes the countdown from 1 to 0, which restarts the
                      // client and ends the dialog with IDOK without a click.
                      AdvanceAndPump(m_clock, 1000);
                  }),
        IDOK);
    // The packed en.lang is below 1 kB.
    EXPECT_EQ(sizes, (std::vector<std::string> {"0/0 kB", "0/4 kB"}));
    EXPECT_EQ(sProgress, "4/4 kB");
    EXPECT_EQ(m_site.iRestarts, 1);
    EXPECT_EQ(m_exits, std::vector<std::string> {"5 Application was LiveUpdated"});
    // The packed form of en.lang, the plain one of libnew.so.
    const std::vector<std::string> requested(m_site.requested.begin() + 1, m_site.requested.end());
    // The version check, the first entry, is skipped. The first four paths are the signed list and
    // the three size requests; the last two are the downloads, each in the form whose size was
    // found.
    EXPECT_EQ(requested,
        (std::vector<std::string> {"/update/liveupdate.manifest", "/update/en.lang.zip", "/update/libnew.so.zip",
            "/update/libnew.so", "/update/en.lang.zip", "/update/libnew.so"}));
    EXPECT_EQ(ReadFileText(m_folder / "en.lang"), kNewTexts);
    EXPECT_EQ(ReadFileText(m_folder / "en.lang.old"), "1");
    EXPECT_EQ(ReadFileText(m_folder / "libnew.so"), kNewLibrary);
    // The file did not exist before, so the swap had nothing to set aside.
    EXPECT_EQ(ReadFileText(m_folder / "libnew.so.old"), "<none>");
    EXPECT_EQ(ReadFileText(m_folder / "old.bin"), "old") << "obsolete entries are left alone";
}

TEST_F(DlgLiveUpdateV2Test, ACheckOffersTheUpdateAndDownloadsOnlyAfterUpdateNow)
{
    EXPECT_EQ(Run(false, 2,
                  [&] {
                      EXPECT_EQ(m_dialog.GetStatus(), "Checking for updates...");
                      // Answers everything pending, yet the dialog stops at the offer: without
                      // bStartNow a found update does not lead to further steps until the button
                      // is pressed.
                      m_site.ServeAll();
                      EXPECT_EQ(m_dialog.GetStatus(),
                          "Updates are available, click the 'Update Now' button to start the LiveUpdate.");
                      EXPECT_EQ(m_dialog.GetShownPicture(), CDlgLiveUpdateV2::kWarningPicture);
                      ASSERT_TRUE(Shows(CDlgLiveUpdateV2::kUpdateNowButton));
                      EXPECT_EQ(ReadFileText(m_folder / "en.lang.new"), "<none>");
                      Click(CDlgLiveUpdateV2::kUpdateNowButton);
                      EXPECT_FALSE(Enabled(CDlgLiveUpdateV2::kUpdateNowButton));
                      // One call carries the update from file list to finished swap, since the
                      // site also answers the requests that earlier answers lead to.
                      m_site.ServeAll();
                      // Ends the countdown at once. The clock has not moved, so IDOK and the exit
                      // entry come from the button alone.
                      Click(CDlgLiveUpdateV2::kRestartNowButton);
                  }),
        IDOK);
    EXPECT_EQ(m_exits, std::vector<std::string> {"5 Application was LiveUpdated"});
    EXPECT_EQ(ReadFileText(m_folder / "libnew.so"), kNewLibrary);
}

TEST_F(DlgLiveUpdateV2Test, UpToDateShowsTheCheckMarkAndLeavesObsoleteFilesAlone)
{
    m_site.sVersionReply = "DIRECTORY=update\r\nen.lang=1\r\nDELETE=old.bin\r\n";
    // Both ways in, check and immediate start, have to end in the same state. The same dialog
    // object runs twice, so this also shows that a run does not keep the previous one's entries.
    for (const bool bStartNow : {false, true}) {
        // Starts at a value the test does not expect, so a function that never ran cannot pass for
        // a count of 1.
        size_t uiObsolete = 9;
        EXPECT_EQ(Run(bStartNow, 2,
                      [&] {
                          m_site.ServeAll();
                          EXPECT_EQ(m_dialog.GetStatus(), "The installed ZeriDarevo software is up-to-date.");
                          EXPECT_EQ(m_dialog.GetShownPicture(), CDlgLiveUpdateV2::kDonePicture);
                          EXPECT_EQ(m_dialog.GetDlgItemText(CDlgLiveUpdateV2::kCloseButton), "Close");
                          EXPECT_TRUE(Enabled(CDlgLiveUpdateV2::kCloseButton));
                          EXPECT_FALSE(Shows(CDlgLiveUpdateV2::kUpdateNowButton));
                          EXPECT_EQ(m_dialog.GetList().GetItemCount(), 0);
                          uiObsolete = m_dialog.GetObsoleteCount();
                      }),
            IDCANCEL);
        // A file to delete makes the check look further; the list holds only it.
        EXPECT_EQ(uiObsolete, 1u);
        ExpectProgramUntouched();
    }
}

TEST_F(DlgLiveUpdateV2Test, RefusedUpdatesChangeNoProgramFile)
{
    std::string sOtherPrivate;
    std::string sOtherPublic;
    ASSERT_TRUE(MakeUpdateSigningKeys(sOtherPrivate, sOtherPublic));
    const std::string sTryAgain = "\r\nPlease try again later.";
    struct TCase
    {
        const char* pszWhat;
        // Runs after SetUp has been repeated, so a lambda that signs with m_sPrivateKey uses the
        // key pair of its own case.
        std::function<void()> arrange;
        std::string sStatus;
        // Tells whether the case is refused late enough for a ".new" file to exist. Wrong lists
        // and sizes stop before the first download; wrong bytes show up after one.
        bool bAnyDownload;
    };
    // The numbers are chosen to cross a limit. The longer libnew.so has 5001 bytes against 5000
    // listed. A packed en.lang may take 3002 + 65536 = 68538 bytes, and the 69536 added here
    // exceed that on their own. The replaced library keeps its 5000 bytes, so its size passes and
    // the hash has to catch it.
    const std::vector<TCase> cases {
        {"a list signed with another key", [&] { Sign({{"en.lang", kNewTexts}, {"libnew.so", kNewLibrary}}, sOtherPrivate); },
            "Unable to get the list of files that need to be updated." + sTryAgain, false},
        {"a signed list longer than its bound",
            [&] {
                std::string& sList = m_site.files["/update/liveupdate.manifest"];
                for (size_t i = 0; i < CUpdateManifest::kMaxLines + 5; ++i)
                    sList += "FILE=x;0;0\n";
            },
            "Unable to get the list of files that need to be updated." + sTryAgain, false},
        {"no signed list", [&] { m_site.files.erase("/update/liveupdate.manifest"); },
            "Unable to get the list of files that need to be updated." + sTryAgain, false},
        {"a file the signed list lacks", [&] { Sign({{"en.lang", kNewTexts}}, m_sPrivateKey); },
            "Unable to get the list of files that need to be updated." + sTryAgain, false},
        {"a name outside the plain names",
            [&] {
                m_site.sVersionReply = "DIRECTORY=update\r\nlib new.so=1.0.0.0\r\n";
                Sign({{"en.lang", kNewTexts}}, m_sPrivateKey);
            },
            "Unable to get the list of files that need to be updated." + sTryAgain, false},
        {"a climbing name in the signed list",
            [&] {
                std::string& sList = m_site.files["/update/liveupdate.manifest"];
                // 14 is the length of "FILE=libnew.so"; the size and hash behind the name stay as
                // they were.
                sList.replace(sList.find("FILE=libnew.so"), 14, "FILE=../libnew.so");
            },
            "Unable to get the list of files that need to be updated." + sTryAgain, false},
        {"a plain size other than the list's", [&] { m_site.files["/update/libnew.so"] = kNewLibrary + "!"; },
            "Sorry, unable to get the size of libnew.so." + sTryAgain, false},
        {"a packed form far larger than the list's size",
            [&] { m_site.files["/update/en.lang.zip"] += std::string(CDlgLiveUpdateV2::kMaxZipOverhead + 4000, 'z'); },
            "Sorry, unable to get the size of en.lang." + sTryAgain, false},
        {"other bytes of the listed size",
            [&] { m_site.files["/update/libnew.so"] = std::string(kNewLibrary.size(), 'X'); },
            "Sorry, libnew.so could not be downloaded." + sTryAgain, true},
        {"a packed item other than listed", [&] { m_site.files["/update/en.lang.zip"] = Zip("en.lang", "2\nother"); },
            "Sorry, en.lang could not be downloaded." + sTryAgain, true},
        {"no size at all", [&] { m_site.files.erase("/update/libnew.so"); },
            "Sorry, unable to get the size of libnew.so." + sTryAgain, false},
        {"a check that fails", [&] { m_site.sVersionReply = "<html>"; },
            "Unable to get the list of files that need to be updated." + sTryAgain, false},
        {"an active call", [&] { m_site.iActiveCalls = 1; },
            "While calls are in progress, the LiveUpdate functionality is blocked.", false},
    };
    for (const TCase& test : cases) {
        // Repeats the fixture's set-up to undo the previous case: files, version reply, keys and
        // signed list are written again. What SetUp does not reset is put back at the end of the
        // loop.
        SetUp();
        test.arrange();
        // Leaves just this case's requests, so the check for an empty list during a call is not
        // disturbed by earlier cases.
        m_site.requested.clear();
        std::string sStatus;
        UINT uiPicture = 0;
        EXPECT_EQ(Run(true, 4,
                      [&] {
                          m_site.ServeAll();
                          // Copied while the dialog is open, before the helper closes it; the
                          // comparison follows outside, where the case's name can be added.
                          sStatus = m_dialog.GetStatus();
                          uiPicture = m_dialog.GetShownPicture();
                          EXPECT_EQ(m_dialog.GetDlgItemText(CDlgLiveUpdateV2::kCloseButton), "Close");
                      }),
            IDCANCEL)
            << test.pszWhat;
        EXPECT_EQ(sStatus, test.sStatus) << test.pszWhat;
        EXPECT_EQ(uiPicture, CDlgLiveUpdateV2::kErrorPicture) << test.pszWhat;
        ExpectProgramUntouched();
        // Compares "at least one of the two files was staged" with the expected value, so a
        // download too many fails as well as one too few.
        EXPECT_EQ(ReadFileText(m_folder / "libnew.so.new") != "<none>" || ReadFileText(m_folder / "en.lang.new") != "<none>",
            test.bAnyDownload)
            << test.pszWhat;
        if (test.sStatus.rfind("While calls", 0) == 0) {
            EXPECT_TRUE(m_site.requested.empty()) << "nothing is asked during a call";
        }
        EXPECT_TRUE(m_exits.empty()) << test.pszWhat;
        m_site.iActiveCalls = 0;
        // A leftover ".new" file would count as a download in the next case. Where none exists the
        // call fails without effect.
        std::remove((m_folder / "libnew.so.new").c_str());
        std::remove((m_folder / "en.lang.new").c_str());
    }
}

TEST_F(DlgLiveUpdateV2Test, AFolderOfThePackageManagerIsOnlyChecked)
{
    m_site.bWritable = false;
    for (const bool bStartNow : {true, false}) {
        m_site.requested.clear();
        EXPECT_EQ(Run(bStartNow, 3,
                      [&] {
                          // Would answer further requests too, so the single entry counted below
                          // shows that the dialog itself stopped after the check.
                          m_site.ServeAll();
                          EXPECT_EQ(m_dialog.GetStatus(), "Sorry, you do not have the required privileges to update "
                                                          "ZeriDarevo.\r\nPlease ask your administrator to perform "
                                                          "the update.");
                          EXPECT_EQ(m_dialog.GetShownPicture(), CDlgLiveUpdateV2::kWarningPicture);
                          EXPECT_FALSE(Shows(CDlgLiveUpdateV2::kUpdateNowButton));
                      }),
            IDCANCEL);
        EXPECT_EQ(m_site.requested.size(), 1u) << "only the check";
        ExpectProgramUntouched();
    }
}

TEST_F(DlgLiveUpdateV2Test, WithTheVtpSwitchTheUpdateWaitsForTheTransport)
{
    m_site.bVtpSwitch = true;
    // A notice while no window waits goes nowhere.
    m_dialog.OnTransportUp();
    for (const bool bUp : {true, false}) {
        m_site.requested.clear();
        std::string sWaiting;
        std::string sAfter;
        size_t uiRequestsWhileWaiting = 9;
        EXPECT_EQ(Run(true, 4,
                      [&] {
                          // Read before any notice: the dialog has asked for the transport and
                          // holds back its first request.
                          sWaiting = m_dialog.GetStatus();
                          uiRequestsWhileWaiting = m_site.requested.size();
                          // The kernel tells from its transport's thread.
                          std::thread([&] {
                              if (bUp)
                                  m_dialog.OnTransportUp();
                              else
                                  m_dialog.OnTransportDown("proxy closed");
                          }).join();
                          // The join guarantees that the notice has been posted; the dialog acts
                          // on it here, on the user-interface thread.
                          PumpUntilIdle();
                          sAfter = m_dialog.GetStatus();
                      }),
            IDCANCEL);
        EXPECT_EQ(sWaiting, "Connecting to the version servers...");
        EXPECT_EQ(uiRequestsWhileWaiting, 0u);
        // The request for the file list is left unanswered, so the status stays at the start text.
        // On failure the transport's reason, "proxy closed", does not appear in the message.
        EXPECT_EQ(sAfter, bUp ? "Starting LiveUpdate..."
                              : "Sorry, unable to connect to the version servers.\r\nPlease try again later.");
        EXPECT_EQ(m_site.requested.size(), bUp ? 1u : 0u) << "the file list once the transport is up";
    }
    // Each of the two runs starts the transport once; the early notice starts none.
    EXPECT_EQ(m_site.iVtpStarts, 2);
}

TEST_F(DlgLiveUpdateV2Test, AFailureHalfWayThroughTheSwapPutsTheOldFilesBack)
{
    // Staging renames the unpacked en.lang; the swap then puts en.lang aside,
    // moves its new one in, and fails to move libnew.so in.
    m_site.iFailFileCallAt = 4;
    EXPECT_EQ(Run(true, 3,
                  [&] {
                      m_site.ServeAll();
                      EXPECT_EQ(m_dialog.GetStatus(), "Unable to rename libnew.so.\r\nPlease try again later.");
                  }),
        IDCANCEL);
    // en.lang had already been replaced when the fourth call failed, so finding "1" again and no
    // ".old" file shows that the swap was undone and not merely stopped.
    ExpectProgramUntouched();
    // The file that could not be moved in stays staged with its full contents.
    EXPECT_EQ(ReadFileText(m_folder / "libnew.so.new"), kNewLibrary);
    EXPECT_TRUE(m_exits.empty());
}

TEST_F(DlgLiveUpdateV2Test, ProgressAndCountdownLook)
{
    QImage progress;
    QImage countdown;
    EXPECT_EQ(Run(true, 3,
                  [&] {
                      // Six answers are the file list, the signed list, three sizes and en.lang,
                      // so the picture shows the first file finished and libnew.so still to come.
                      for (int i = 0; i < 6; ++i)
                          m_site.ServeOne();
                      PumpUntilIdle();
                      progress = WidgetOf(m_dialog)->grab().toImage();
                      m_site.ServeAll();
                      // Three seconds on, the picture shows 7 seconds left.
                      for (int i = 0; i < 3; ++i)
                          AdvanceAndPump(m_clock, 1000);
                      countdown = WidgetOf(m_dialog)->grab().toImage();
                      Click(CDlgLiveUpdateV2::kRestartNowButton);
                  }),
        IDOK);
    // The images are copies and outlive the window, so they can be compared after the dialog has
    // closed.
    EXPECT_TRUE(MatchesGolden(progress, "live-update-progress", {16, 80}));
    EXPECT_TRUE(MatchesGolden(countdown, "live-update-countdown", {16, 80}));
}

} // namespace
} // namespace Zeq::Ng
