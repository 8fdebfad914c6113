// Any sequence of events into the Skype friends import's conversation, one
// per input line; the first byte picks the event, the rest is its text:
// A attach status, R reply, X refused reply, D detached, T attach time-out,
// C cancel, L leave sent chats, I invitation text, S send invitation,
// F the peer takes no more commands (again: takes them), B a new run.
// Every command must be one line, every query must fit its buffer, and
// without command ids no more than 18 records are ever made.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "ui/import/SkypeImportRun.h"

namespace {

using namespace Zeq::Ng::SkypeImport;

bool IsQuery(std::string_view sCommand)
{
    for (std::string_view sStart : {"GET USER ", "#1296_online_status^ ", "#1296_skype_"}) {
        if (sCommand.substr(0, sStart.size()) == sStart)
            return true;
    }
    return false;
}

class CFuzzHost final : public IRunHost
{
public:
    bool Send(const std::string& sCommand) override
    {
        for (char c : sCommand)
            FuzzCheck(uint8_t(c) >= 0x20 && c != 0x7F);
        if (IsQuery(sCommand))
            FuzzCheck(sCommand.size() <= kMaxQueryLength);
        return !bRefusing;
    }
    void Discover() override { }
    void SetAttachTimer(uint32_t) override { }
    void KillAttachTimer() override { }
    void Report(int, const std::vector<std::string>& records) override
    {
        for (const std::string& sRecord : records)
            FuzzCheck(sRecord.size() >= 7 && sRecord.substr(sRecord.size() - 2) == "#>");
    }
    void ReportInvitation(int) override { }
    bool IsStopping() override { return false; }

    bool bRefusing = false;
};

constexpr uint32_t kStatuses[] = {0, 1, 2, 3, 0x8001, 7};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    CFuzzHost host;
    CRun run(host);
    run.Begin();
    std::string_view sInput(reinterpret_cast<const char*>(pData), uiSize);
    while (!sInput.empty()) {
        const size_t uiEnd = sInput.find('\n');
        const std::string_view sLine = sInput.substr(0, uiEnd);
        sInput = uiEnd == std::string_view::npos ? std::string_view() : sInput.substr(uiEnd + 1);
        if (sLine.empty())
            continue;
        const std::string_view sText = sLine.substr(1);
        switch (sLine[0]) {
        case 'A':
            run.OnAttach(kStatuses[(sText.empty() ? 0 : uint8_t(sText[0])) % std::size(kStatuses)]);
            break;
        case 'R':
            run.OnReply(sText);
            break;
        case 'X':
            run.OnRefusedReply();
            break;
        case 'D':
            run.OnDetached();
            break;
        case 'T':
            run.OnAttachTimeout();
            break;
        case 'C':
            run.Cancel();
            break;
        case 'L':
            run.LeaveSentChats();
            break;
        case 'I':
            run.SetInvitationText(sText);
            break;
        case 'S':
            run.SendInvitation(sText);
            break;
        case 'F':
            host.bRefusing = !host.bRefusing;
            break;
        case 'B':
            run.Begin();
            break;
        default:
            break;
        }
        if (!run.UsesCommandIds())
            FuzzCheck(run.GetRecords().size() <= kMaxOldProtocolFriends);
        else
            FuzzCheck(run.GetRecords().size() <= run.GetFriendCount());
    }
    return 0;
}
