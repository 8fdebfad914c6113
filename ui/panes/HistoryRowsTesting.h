#pragma once
// Records of the history as the history file gives them, for the row and
// pane tests.
#include <memory>
#include <string>

#include "client/calls/Call.h"
#include "client/calls/ClickToCall.h"
#include "client/stores/HistoryFile.h"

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

} // namespace Zeq::Ng::Testing
