/*
 * Turns an offline chat message into KEY=value lines and back. Read takes the lines in whatever
 * order they come: a repeated line overwrites the earlier value, and a missing one leaves its
 * field alone.
 */
#include "client/stores/QueuedMessage.h"

namespace Zeq::Ng {

void TQueuedMessage::Write(CHistoryWriter& writer) const
{
    writer.WriteValue("TIME=", FormatHistoryTime(time));
    writer.WriteValue("SENDER=", sender);
    writer.WriteText("MESSAGE=", text);
    writer.WriteValue("READ=", read ? "YES" : "NO");
    writer.WriteLine(kHistoryRecordEnd);
}

bool TQueuedMessage::Read(CHistoryReader& reader)
{
    std::string sLine;
    while (reader.ReadLine(sLine)) {
        // The view points into sLine, so it is good only until the next ReadLine.
        const std::string_view sView(sLine);
        if (sView == kHistoryRecordEnd)
            break;
        if (sView.starts_with("TIME="))
            ParseHistoryTime(sView.substr(5), time);
        else if (sView.starts_with("MESSAGE="))
            text = ExpandLineBreaks(sView.substr(8));
        else if (sView.starts_with("READ="))
            read = sView.substr(5) == "YES";
        else if (sView.starts_with("SENDER="))
            sender = sLine.substr(7);
    }
    return true;
}

} // namespace Zeq::Ng
