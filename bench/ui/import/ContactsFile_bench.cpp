// A restore and a backup of 2500 contacts as a vCard file through the
// contacts file (its worker thread, the reader's rules, the lookups, the
// atomic write), beside libebook parsing the same file's cards one by one
// with e_vcard_new_from_string and writing the same contacts with
// e_vcard_to_string into a file saved the same way. The contacts file works
// on its own thread, so every figure is the wall time.
#include <benchmark/benchmark.h>

#include <libebook-contacts/libebook-contacts.h>

#include <string>
#include <vector>

#include "client/stores/ContactFileCodec.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "ui/import/ContactsFile.h"
#include "ui/import/ContactsFileTesting.h"

namespace {

using namespace Zeq::Ng;

// Restores and backs up a generated address book through CContactsFile, and does comparable work
// with libebook on the same cards. The shared fixture stores the contacts in a fake kernel and
// exports them once; that file feeds the restore and the libebook parse, and its text supplies the
// cards for the libebook write. The two writing benchmarks save under names of their own, so the
// shared file stays as it was.
constexpr int kContacts = 2500;

TContact MakeContact(int i)
{
    TContact contact;
    // Every third contact is a phone contact: 834 of the 2500, the first being number 0.
    contact.kind = (i % 3 == 0) ? TContact::kPhone : TContact::kAccount;
    contact.userName = "user" + std::to_string(i);
    contact.firstName = "First" + std::to_string(i);
    contact.lastName = "Last" + std::to_string(i);
    contact.email = "user" + std::to_string(i) + "@example.org";
    // Adding 100000 keeps the tail at six digits, so all numbers are distinct and of equal length;
    // contact 7 gets +4930100007 and +49171100007. The other three entries stay empty.
    contact.numbers = {"+4930" + std::to_string(100000 + i), "+49171" + std::to_string(100000 + i), "", "", ""};
    return contact;
}

struct TFixture
{
    // The folder is redirected first, then the kernel is filled, and only then is the file
    // exported, since the export takes its contacts from the kernel. Reading sText relies on the
    // export having finished when Run returns.
    TFixture()
    {
        folder.UseForXdgFolders();
        for (int i = 0; i < kContacts; ++i)
            kernel.Store(MakeContact(i));
        sVcfPath = folder / "contacts.vcf";
        CContactsFile file(kernel);
        window.Run(file, Export, sVcfPath, "vcf");
        std::string sError;
        Zeq::Platform::ReadWholeFile(sVcfPath, sText, sError);
    }
    // Declared first and so destroyed last, after the members that are used with it.
    Zeq::Platform::CTestFolder folder;
    CFakeContactsFileKernel kernel;
    CContactsFileWindow window;
    std::string sVcfPath;
    std::string sText;
};

TFixture& Fixture()
{
    // Built on first use and then shared, so whichever benchmark runs first prepares the file,
    // outside its timed loop.
    static TFixture s_fixture;
    return s_fixture;
}

void BM_ContactsFileRestore(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    // A kernel of its own, without the fixture's contacts. As the adds are declined, each round
    // meets the same state.
    CFakeContactsFileKernel kernel;
    CContactsFile file(kernel);
    for (auto _ : state) {
        // Everything read and looked up; the user declines the adds.
        const TContactsFileOutcome outcome = fixture.window.Run(file, Import, fixture.sVcfPath, "vcf", false);
        benchmark::DoNotOptimize(outcome.asked);
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ContactsFileRestore)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibebookParse(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    for (auto _ : state) {
        std::string sError;
        std::string sText;
        // Read anew in each round, because the restore beside it also starts from the file on
        // disk.
        Zeq::Platform::ReadWholeFile(fixture.sVcfPath, sText, sError);
        int iCards = 0;
        for (size_t uiStart = sText.find("BEGIN:VCARD"); uiStart != std::string::npos;
             uiStart = sText.find("BEGIN:VCARD", uiStart + 1)) {
            // Finds the end of this card; the 9 below is the length of "END:VCARD". With a start
            // of 0 and an end found at 100 the card is 109 characters long and includes that
            // line's text.
            const size_t uiEnd = sText.find("END:VCARD", uiStart);
            const std::string sCard = sText.substr(uiStart, uiEnd + 9 - uiStart);
            EVCard* pCard = e_vcard_new_from_string(sCard.c_str());
            iCards += pCard != nullptr;
            // The card belongs to the caller and is released in the round that made it.
            g_object_unref(pCard);
        }
        benchmark::DoNotOptimize(iCards);
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_LibebookParse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContactsFileBackup(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    // Uses the fixture's kernel, which holds all 2500 contacts to be written.
    CContactsFile file(fixture.kernel);
    const std::string sPath = fixture.folder / "backup.vcf";
    for (auto _ : state) {
        const TContactsFileOutcome outcome = fixture.window.Run(file, Export, sPath, "vcf");
        benchmark::DoNotOptimize(outcome.iResult);
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ContactsFileBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibebookWrite(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    // The same cards as libebook objects, made outside the timing.
    std::vector<EVCard*> cards;
    for (size_t uiStart = fixture.sText.find("BEGIN:VCARD"); uiStart != std::string::npos;
         uiStart = fixture.sText.find("BEGIN:VCARD", uiStart + 1)) {
        const size_t uiEnd = fixture.sText.find("END:VCARD", uiStart);
        cards.push_back(e_vcard_new_from_string(fixture.sText.substr(uiStart, uiEnd + 9 - uiStart).c_str()));
    }
    const std::string sPath = fixture.folder / "libebook.vcf";
    for (auto _ : state) {
        std::string sText;
        for (EVCard* pCard : cards) {
            // Returns a newly allocated string, which has to be freed with g_free once it is
            // appended.
            gchar* pszCard = e_vcard_to_string(pCard, EVC_FORMAT_VCARD_30);
            sText += pszCard;
            sText += "\r\n\r\n";
            g_free(pszCard);
        }
        std::string sError;
        benchmark::DoNotOptimize(Zeq::Platform::SaveFileAtomically(sPath, sText, sError));
    }
    // The cards serve all rounds, so they are released only after the loop.
    for (EVCard* pCard : cards)
        g_object_unref(pCard);
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_LibebookWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
