/*
 * Hands out default-constructed call and click-to-call objects behind their record interfaces; the
 * caller owns what it gets.
 */
#include "client/calls/HistoryRecordFactory.h"

#include "client/calls/Call.h"
#include "client/calls/ClickToCall.h"

namespace Zeq::Ng {

std::unique_ptr<ICallRecord> CHistoryRecordFactory::NewCall()
{
    return std::make_unique<CCall>();
}

std::unique_ptr<IHistoryRecord> CHistoryRecordFactory::NewClick2Call()
{
    return std::make_unique<CClick2Call>();
}

} // namespace Zeq::Ng
