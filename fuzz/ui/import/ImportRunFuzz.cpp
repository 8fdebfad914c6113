// Any sequence of kernel answers, timer expiries and button presses into the
// import dialog's run: no crash, and never more than one search or add in
// flight (received contacts, which send their adds together, aside).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "ui/import/ImportRun.h"
#include "ui/import/testing/FakeImportHost.h"
#include "util/RegistryTesting.h"

namespace {

using namespace Zeq::Ng;

// Deals out the input a byte at a time. Once the bytes run out, every read gives 0, so a step cut
// short still completes: table picks fall to their first entry and counts become zero.
class CReader
{
public:
    CReader(const uint8_t* pData, size_t uiSize) : m_pData(pData), m_uiSize(uiSize) {}
    bool Empty() const { return m_uiAt >= m_uiSize; }
    uint8_t Byte() { return Empty() ? 0 : m_pData[m_uiAt++]; }

private:
    const uint8_t* m_pData;
    size_t m_uiSize;
    size_t m_uiAt = 0;
};

const char* const kNames[] = {"ann", "bob", "cy", "ann@example.org", "x"};

// One shape byte decides two things on its own: a result code unless it divides by 5, and by its
// remainder of 3 a user list, a single user or neither. Shape 7 gives a code and a list, shape 5 a
// single user without a code, shape 0 an empty message.
CVoipSignalingMessageV2 Answer(CReader& in)
{
    CVoipSignalingMessageV2 message;
    const uint8_t uiShape = in.Byte();
    const uint16_t kResults[] = {1, 1, 1, 2, 3, 4, 5, 7, 8, 14, 16, 29, 99};
    if (uiShape % 5 != 0) {
        message.HasResultV1 = true;
        message.ResultV1.uiResultCode = kResults[in.Byte() % std::size(kResults)];
    }
    if (uiShape % 3 == 1) {
        message.HasUserInfoV2List = true;
        // The count is read once, before the names; it may be 0, which leaves a list marked
        // present but empty.
        for (uint8_t i = 0, n = in.Byte() % 3; i < n; ++i) {
            CVoipSignalingMessageV2::IEUserInfoV2 value;
            value.sUsername = kNames[in.Byte() % std::size(kNames)];
            message.UserInfoV2List.push_back(value);
        }
    } else if (uiShape % 3 == 2) {
        message.HasUserInfoV2 = true;
        message.UserInfoV2.sUsername = kNames[in.Byte() % std::size(kNames)];
    }
    return message;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static CTestRegistry registry;
    CReader in(pData, uiSize);
    const EImportContactsMode kModes[] = {EImportContactsMode::ImportMsnManual,
        EImportContactsMode::ImportMsnSemiAutomatic, EImportContactsMode::ImportMsnAutomatic,
        EImportContactsMode::ImportOutlook, EImportContactsMode::VCardHidden, EImportContactsMode::TellAFriendHidden,
        EImportContactsMode::TellAFriend, EImportContactsMode::ImportSkypeTool, EImportContactsMode::SmsContacts};
    const EImportContactsMode eMode = kModes[in.Byte() % std::size(kModes)];
    CFakeRunHost host;
    // This name is also in kNames, so records and answers from the input can meet it.
    host.known = {"cy"};
    CImportRun run(host);
    run.SetHiddenModesAllowed(true);
    run.SetInviteAddress("bob@example.org");
    run.StartImport(eMode, {"me", "Me", "me@example.org"});
    run.SetSendMail(true);

    std::vector<TImportRecord> records;
    for (uint8_t i = 0, n = in.Byte() % 6; i < n; ++i) {
        TImportRecord record;
        const uint8_t uiKind = in.Byte();
        record.sFirstName = kNames[uiKind % std::size(kNames)];
        if (uiKind & 0x08)
            record.sEmail = std::string(kNames[(uiKind >> 4) % std::size(kNames)]) + "@example.org";
        for (uint8_t j = 0, m = (uiKind >> 5) % 4; j < m; ++j)
            record.numbers.push_back({"+4930" + std::to_string(in.Byte()), EImportNumberTag(in.Byte() % 12)});
        records.push_back(std::move(record));
    }
    // The records are read in every mode, even where they go unused, so the event bytes start at
    // the same place whatever the mode.
    if (eMode == EImportContactsMode::VCardHidden)
        run.AddSearchNames({"ann@example.org", "nobody", "bob@example.org"});
    else if (eMode == EImportContactsMode::TellAFriendHidden)
        run.SetTellAFriendAddress("ann@example.org");
    else if (eMode == EImportContactsMode::ImportSkypeTool)
        run.AddSkypeContacts({"Ann <+4930111><#SKYPEOUT#>", "Bob <bob><#ONLINE#>", "Cy <+4930333><#SKYPEOUT#>"});
    else
        run.AddImportedRecords(records);

    // Each pass takes at least one byte, so the loop ends with the input.
    while (!in.Empty()) {
        const uint8_t uiOp = in.Byte();
        // Mostly the pending query, sometimes another one.
        const uint16_t uiQuery = (uiOp & 0x80) ? uint16_t(in.Byte()) : host.uiLastQuery;
        const uint16_t uiStatus = (uiOp & 0x40) ? 1 : 0;
        // Query in the bits above 16, status in the low 16: query 3 with status 1 is 0x30001.
        const uint64_t wParam = (uint64_t(uiQuery) << 16) | uiStatus;
        switch (uiOp % 10) {
        case 0:
        case 1: {
            // Read even when status 1 replaces it with null, so the status bit doesn't shift the
            // bytes that follow.
            const CVoipSignalingMessageV2 answer = Answer(in);
            if (uiStatus == 1)
                host.Answered(uiQuery);
            run.OnSearchResult(wParam, uiStatus == 1 ? nullptr : &answer);
            break;
        }
        case 2:
        case 3: {
            const CVoipSignalingMessageV2 answer = Answer(in);
            // Marked before the run handles the result, since the handler may send the next
            // request.
            host.Answered(uiQuery);
            run.OnAddContactResult(wParam, uiStatus == 1 ? nullptr : &answer);
            break;
        }
        case 4: {
            const CVoipSignalingMessageV2 answer = Answer(in);
            run.OnMailResult(&answer);
            break;
        }
        case 5: host.Advance(run, 1000u * (in.Byte() % 8)); break;
        case 6: run.Next(); break;
        // The index reaches 7, past the five records at most read above.
        case 7: run.SetTick(in.Byte() % 8, (uiOp & 0x20) != 0); break;
        case 8:
            if (run.OnPause())
                run.SearchNext();
            break;
        default:
            if (uiOp & 0x20)
                run.OnBack();
            else
                run.OnCancel();
            break;
        }
        // Checked after each event, so a breach stops at the event that caused it.
        FuzzCheck(host.InFlight() <= 1);
    }
    return 0;
}
