// Click-to-call records of a history file, read from any text (see RecordRoundTrip.h).
#include "RecordRoundTrip.h"

#include "client/calls/ClickToCall.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::Fuzz::ReadWriteRecords<Zeq::Ng::CClick2Call>(pData, uiSize);
    return 0;
}
