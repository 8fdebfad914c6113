#pragma once
// Records of the history as the history file gives them, for the row and
// pane tests, and a history of every kind for the goldens and the demo.
#include <memory>
#include <string>
#include <vector>

#include "client/calls/Call.h"
#include "client/calls/ClickToCall.h"
#include "client/stores/HistoryFile.h"
#include "client/stores/HistoryStore.h"
#include "client/stores/QueuedMessage.h"
#include "client/stores/SmsRecord.h"

namespace Zeq::Ng::Testing {

// A record read from its history-file lines ("KEY=value" each).
template<class TRecord> std::unique_ptr<TRecord> ReadRecord(std::initializer_list<std::string> lines)
{
    std::string sContent;
    for (const std::string& sLine : lines)
        sContent += sLine + "\r\n";
    sContent += std::string(kHistoryRecordEnd) + "\r\n";
    auto pRecord = std::make_unique<TRecord>();
    CHistoryReader reader(sContent);
    pRecord->Read(reader);
    return pRecord;
}

inline std::unique_ptr<CCall> ReadCall(std::initializer_list<std::string> lines)
{
    return ReadRecord<CCall>(lines);
}

inline std::unique_ptr<CClick2Call> ReadClick2Call(std::initializer_list<std::string> lines)
{
    return ReadRecord<CClick2Call>(lines);
}

// Six entries of mixed kinds on 2026-03-10 and the day before (local
// times): calls made, missed and refused for credit, SMS sent and failed,
// an offline chat message. Their entry ids, oldest first.
inline std::vector<uint32_t> AddMixedHistory(CHistoryStore& store)
{
    std::vector<uint32_t> ids;
    ids.push_back(store.AddCall(ReadCall({"NUMBER=0201234567", "NAME=", "CALLTYPEV2=2", "ENDCAUSE=1", "ENDLOCATION=4",
        "CALLSTARTTIME=2026-3-9 16:20:0", "CONNSTARTTIME=2026-3-9 16:20:5", "CALLENDTIME=2026-3-9 16:24:17",
        "DURATION=0:4:12"})));
    auto pMessage = std::make_unique<TQueuedMessage>();
    ParseHistoryTime("2026-3-9 18:2:0", pMessage->time);
    pMessage->sender = "bob";
    pMessage->text = "Call me when you are back";
    ids.push_back(store.AddQueuedMessage(std::move(pMessage)));
    ids.push_back(store.AddCall(ReadCall({"NUMBER=", "NAME=bob", "CALLTYPEV2=3", "ENDCAUSE=3", "ENDLOCATION=2",
        "CALLSTARTTIME=2026-3-10 8:15:0", "CALLENDTIME=2026-3-10 8:15:30"})));
    auto addSms = [&store](const char* pszTime, uint32_t uiState, int32_t iEndCause) {
        auto pSms = std::make_unique<TSmsRecord>();
        ParseHistoryTime(pszTime, pSms->time);
        pSms->direction = TSmsRecord::kDirectionSent;
        pSms->state = uiState;
        pSms->endCause = iEndCause;
        pSms->otherPartyNumber = "31612345678";
        pSms->otherPartyName = "Ann";
        pSms->SetTextW(u"On my way");
        return store.AddSms(std::move(pSms));
    };
    ids.push_back(addSms("2026-3-10 9:40:0", TSmsRecord::kSent, 1));
    ids.push_back(addSms("2026-3-10 10:5:0", TSmsRecord::kFailed, 39));
    ids.push_back(store.AddCall(ReadCall({"NUMBER=0044201234", "NAME=", "CALLTYPEV2=2", "ENDCAUSE=5", "ENDLOCATION=2",
        "CALLSTARTTIME=2026-3-10 11:30:0", "CALLENDTIME=2026-3-10 11:30:2"})));
    return ids;
}

} // namespace Zeq::Ng::Testing
