// The desktop's address book for real: on a private session bus (started by
// dbus-run-session) with a temporary HOME, a local book filled through
// libebook is read back by the importer as records. The test runs itself
// again inside that session; it is skipped where the address-book services
// of evolution-data-server 3.46.4 or dbus-run-session are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <libebook/libebook.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/TestEnvironment.h"
#include "platform/TestFolder.h"
#include "ui/import/EdsAddressBookSource.h"
#include "ui/import/OutlookContactsImporter.h"
#include "ui/import/testing/NotifyWindow.h"

// The address-book client's own bus thread keeps a few small blocks for the
// life of the process. The system's GLib has no frame pointers: only the
// slow unwinder sees the frame that the suppression names.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:e_dbus_object_manager_client_new_for_bus_sync\n";
}
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace Zeq::Ng {
namespace {

using namespace Platform;

constexpr const char* kInsideVariable = "ZD_EDS_PRIVATE_SESSION";
constexpr const char* kTestName = "EdsAddressBook.ALocalBookIsReadBackAsRecords";

bool HasAddressBookServices()
{
    return eds_check_version(3, 46, 4) == nullptr
        && access("/usr/share/dbus-1/services/org.gnome.evolution.dataserver.Sources5.service", R_OK) == 0
        && access("/usr/share/dbus-1/services/org.gnome.evolution.dataserver.AddressBook10.service", R_OK)
        == 0
        && access("/usr/bin/dbus-run-session", X_OK) == 0;
}

std::string OwnPath()
{
    std::string sPath(4096, '\0');
    const ssize_t iLength = readlink("/proc/self/exe", sPath.data(), sPath.size());
    sPath.resize(iLength > 0 ? size_t(iLength) : 0);
    return sPath;
}

// Runs this test again in a session of its own; its result is the child's.
void RunInsidePrivateSession()
{
    const CTestFolder home;
    CTestEnvironment environment;
    environment.Set("HOME", home.Path());
    environment.Set("XDG_CONFIG_HOME", home.Path() + "/.config");
    environment.Set("XDG_DATA_HOME", home.Path() + "/.local/share");
    environment.Set("XDG_CACHE_HOME", home.Path() + "/.cache");
    const std::string sRuntime = home.Path() + "/runtime";
    ASSERT_EQ(mkdir(sRuntime.c_str(), 0700), 0);
    environment.Set("XDG_RUNTIME_DIR", sRuntime);
    // No dconf: the services' settings stay in memory.
    environment.Set("GSETTINGS_BACKEND", "memory");
    environment.Set(kInsideVariable, "1");
    pid_t pid = 0;
    std::string sError;
    ASSERT_TRUE(StartProcess(
        {"/usr/bin/dbus-run-session", "--", OwnPath(), std::string("--gtest_filter=") + kTestName}, pid,
        sError))
        << sError;
    int iExitCode = -1;
    ASSERT_TRUE(WaitForProcess(pid, iExitCode));
    EXPECT_EQ(iExitCode, 0);
}

struct TGObjectUnref
{
    void operator()(gpointer p) const { g_object_unref(p); }
};
template<typename T> using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;

// Fills the session's default book through libebook.
void FillDefaultBook(const std::vector<std::string>& cards)
{
    GError* pError = nullptr;
    const TGObjectPtr<ESourceRegistry> pRegistry(e_source_registry_new_sync(nullptr, &pError));
    ASSERT_NE(pRegistry, nullptr) << pError->message;
    const TGObjectPtr<ESource> pBook(e_source_registry_ref_default_address_book(pRegistry.get()));
    ASSERT_NE(pBook, nullptr);
    const TGObjectPtr<EClient> pClient(
        e_book_client_connect_sync(pBook.get(), guint32(-1), nullptr, &pError));
    ASSERT_NE(pClient, nullptr) << pError->message;
    GSList* pContacts = nullptr;
    for (const std::string& sCard : cards)
        pContacts = g_slist_append(pContacts, e_contact_new_from_vcard(sCard.c_str()));
    const bool bAdded = e_book_client_add_contacts_sync(
        E_BOOK_CLIENT(pClient.get()), pContacts, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &pError);
    g_slist_free_full(pContacts, g_object_unref);
    ASSERT_TRUE(bAdded) << pError->message;
}

TEST(EdsAddressBook, ALocalBookIsReadBackAsRecords)
{
    if (std::getenv(kInsideVariable) == nullptr) {
        if (!HasAddressBookServices())
            GTEST_SKIP() << "evolution-data-server 3.46.4 or dbus-run-session is missing";
        RunInsidePrivateSession();
        return;
    }
    FillDefaultBook({
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;Ann;;;\r\nTEL;TYPE=CELL:+4930111\r\n"
        "TEL;TYPE=HOME,FAX:+4930222\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Bob;;;\r\nEMAIL:bob@example.org\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nobody;No;;;\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Team\r\nX-EVOLUTION-LIST:TRUE\r\nEMAIL:team@example.org\r\nEND:"
        "VCARD\r\n",
    });
    if (HasFatalFailure())
        return;

    CNotifyWindow window;
    COutlookContactsImporter importer(MakeEdsAddressBookSource(ZD_EDS_BOOK_MODULE));
    importer.Start(window.hWnd, WM_APP + 13, kNoWindow);
    window.WaitFor(WM_APP + 13);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].wParam, COutlookContactsImporter::kRunRead);
    std::vector<std::string> records = window.received[0].records;
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records,
        (std::vector<std::string> {"<#FIRSTNAME#><Ann><#LASTNAME#><Smith><+4930111><#VOIPOUTMOBILE1#>"
                                     "<+4930222><#VOIPOUTFAX1#>",
            "<#FIRSTNAME#><Bob><#LASTNAME#><Roe><#EMAILADDRESS#><bob@example.org>"}));
    std::string sText;
    std::string sCaption;
    importer.GetStatus(sText, sCaption);
    EXPECT_EQ(sText, "Count(4) Invalid(1), ");
    EXPECT_EQ(sCaption, "Address Book Contacts");
}

} // namespace
} // namespace Zeq::Ng
