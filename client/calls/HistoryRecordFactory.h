#pragma once
// The empty call and click-to-call objects that the history store reads its
// records into.
#include "client/stores/HistoryFile.h"

namespace Zeq::Ng {

class CHistoryRecordFactory final : public IHistoryRecordFactory
{
public:
    std::unique_ptr<ICallRecord> NewCall() override;
    std::unique_ptr<IHistoryRecord> NewClick2Call() override;
};

} // namespace Zeq::Ng
