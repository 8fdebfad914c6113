#pragma once
// A chat message another user sent while this user was offline, as the
// history keeps it. A plain value; the history store owns the records it
// holds and uses them under the framework lock.
#include "client/stores/HistoryFile.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng {

struct TQueuedMessage : public IHistoryRecord
{
    int64_t time = 0; // when it was received, seconds since 1970
    bool read = false;
    std::string sender;
    std::string text; // line breaks as CR LF

    // TIME=, SENDER=, MESSAGE= (line breaks as "<BR>"), READ=YES or NO, then
    // the end line.
    void Write(CHistoryWriter& writer) const override;
    // Reads up to and including the end line; always finds a record. A TIME
    // line that names no valid time leaves the time as it was.
    bool Read(CHistoryReader& reader) override;
    int64_t GetTime() const override { return time; }
};

} // namespace Zeq::Ng
