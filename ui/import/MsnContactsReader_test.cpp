// The Messenger reader: lines of name and address from a fake list, the
// null source of this system, and stopping a run.
#include <gtest/gtest.h>

#include "ui/import/MsnContactsReader.h"
#include "ui/import/testing/FakeAddressBooks.h"
#include "ui/import/testing/NotifyWindow.h"

namespace Zeq::Ng {
namespace {

using namespace Platform;

constexpr UINT kNotifyMsg = WM_APP + 10;

TEST(MsnContactsReader, ResultsAndLines)
{
    // This status is neither NotInstalled nor Read, so the reader reports it as kNothingRead, just
    // like an empty book.
    TAddressBookRead failed;
    failed.eStatus = EAddressBookStatus::Failed;
    struct TCase
    {
        const char* pszName;
        std::shared_ptr<IAddressBookSource> pSource;
        int iResult;
        std::vector<std::string> lines;
    };
    // The third name loses its own brackets on the way, so the address stays the only bracketed
    // part of its line.
    const TCase cases[] = {
        {"three contacts",
            std::make_shared<CScriptedAddressBook>(BookOf({Person("Ann Lee", "ann@example.org"),
                Person("Bob", "bob@example.org"), Person("Cy <the boss>", "cy@example.org")})),
            CMsnContactsReader::kContactsRead,
            {"Ann Lee <ann@example.org>", "Bob <bob@example.org>", "Cy the boss <cy@example.org>"}},
        {"this system's source", MakeNullAddressBookSource(), CMsnContactsReader::kNotInstalled, {}},
        {"not answering", std::make_shared<CScriptedAddressBook>(failed), CMsnContactsReader::kNothingRead,
            {}},
        {"no contacts", std::make_shared<CScriptedAddressBook>(BookOf({})), CMsnContactsReader::kNothingRead,
            {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CNotifyWindow window;
        CMsnContactsReader reader(c.pSource);
        EXPECT_EQ(reader.GetResult(), CMsnContactsReader::kNotRun);
        reader.Start(window.hWnd, kNotifyMsg);
        window.WaitFor(kNotifyMsg);
        ASSERT_EQ(window.received.size(), 1u);
        EXPECT_EQ(window.received[0].wParam, WPARAM(c.iResult));
        EXPECT_EQ(window.received[0].records, c.lines);
        // The job stores the result before it sends the notification, so both must agree by now.
        EXPECT_EQ(reader.GetResult(), c.iResult);
    }
}

TEST(MsnContactsReader, StoppingASlowReadDeliversNothing)
{
    CNotifyWindow window;
    auto pBook = std::make_shared<CSlowAddressBook>();
    {
        CMsnContactsReader reader(pBook);
        reader.Start(window.hWnd, kNotifyMsg);
        // Without this wait the reader could end before the read began, and the test would not
        // show that a stop ends a read under way.
        pBook->reading.Wait();
    }
    // The reader's destructor waited for the read, so the flag is final here.
    EXPECT_TRUE(pBook->bReturnedOnStop);
    // Handles what may still be queued; otherwise an empty list could just mean that nothing was
    // fetched yet.
    window.Pump();
    EXPECT_TRUE(window.received.empty());
}

} // namespace
} // namespace Zeq::Ng
