#pragma once
// The pieces of the history file that its records share: the line reader
// and writer that every record reads and writes its KEY=value lines through,
// the record interface, and the record-time lines. The file is UTF-8 text;
// lines end with CR LF on disk, the reader takes LF too.
//
// Every line the writer writes has its CR and LF characters replaced, so no
// value (a name another user chose, a message) can end a record early or
// forge one. Records are used under the framework lock (the history store
// holds it); reader and writer belong to one thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Zeq::Ng {

// The line that ends every record.
inline constexpr std::string_view kHistoryRecordEnd = "----------";

// Reads lines straight from one copy of the text, so a file of many short
// lines costs no more than the file itself. A position is an offset into
// the text where a line starts.
class CHistoryReader
{
public:
    explicit CHistoryReader(std::string_view content);
    // A reader that takes the text over rather than copy it: a history file
    // read whole is copied nowhere.
    static std::unique_ptr<CHistoryReader> Taking(std::string&& content);
    std::string_view GetContent() const { return m_sContent; }

    // The next line without its line end, in UTF-8; false at the end of the file.
    bool ReadLine(std::string& sLine);
    bool AtEnd() const { return m_uiNext >= m_sContent.size(); }
    size_t GetPosition() const { return m_uiNext; }
    void SetPosition(size_t uiPosition) { m_uiNext = uiPosition; }
    // Whether a line from uiFrom up to the current position holds anything.
    bool ConsumedContent(size_t uiFrom) const;

private:
    struct TTaken
    {
    };
    CHistoryReader(std::string&& content, TTaken);
    // The line at uiStart without its line end; uiNext goes past the line.
    std::string_view LineAt(size_t uiStart, size_t& uiNext) const;

    std::string m_sContent;
    size_t m_uiNext = 0;
};

class CHistoryWriter
{
public:
    // The line as it is, every CR and LF in it turned into a blank.
    void WriteLine(std::string_view sLine);
    // Key and value on one line (CR and LF turned into blanks).
    void WriteValue(std::string_view sKey, std::string_view sValue);
    // A message text: CR LF, then LF, then CR each become "<BR>".
    void WriteText(std::string_view sKey, std::string_view sText);

    const std::string& GetContent() const { return m_sContent; }

private:
    std::string m_sContent;
};

// One record of the history file.
class IHistoryRecord
{
public:
    virtual ~IHistoryRecord() = default;
    // Reads the record's lines up to and including the line that ends it
    // (or to the end of the file); whether a record was found.
    virtual bool Read(CHistoryReader& reader) = 0;
    // Writes the record's lines and the line that ends it.
    virtual void Write(CHistoryWriter& writer) const = 0;
    // The time an entry of the record is made with (seconds since 1970).
    virtual int64_t GetTime() const = 0;
};

// A finished call, as the call object keeps it in the history.
class ICallRecord : public IHistoryRecord
{
public:
    // True when a recording or voice-mail file is set and exists; its path
    // goes to pPath when given.
    virtual bool GetRecordingFile(std::string* pPath) const = 0;
    virtual bool HasNewVoiceMail() const = 0;
    virtual void SetNewVoiceMail(bool bNew) = 0;
};

// Makes the empty call and click-to-call objects the history file's records
// are read into; the calls subsystem implements it.
class IHistoryRecordFactory
{
public:
    virtual ~IHistoryRecordFactory() = default;
    virtual std::unique_ptr<ICallRecord> NewCall() = 0;
    virtual std::unique_ptr<IHistoryRecord> NewClick2Call() = 0;
};

// "%d-%d-%d %d:%d:%d" of the local time of a moment.
std::string FormatHistoryTime(int64_t iTime);
// The six numbers of a TIME line as a local time (a year below 1980 read as
// 1980); false, time unchanged, with fewer numbers or values out of range.
bool ParseHistoryTime(std::string_view sText, int64_t& iTime);
// Leading blanks, a sign and digits, as the stores' text files write numbers;
// 0 without digits.
int64_t ParseLeadingNumber(std::string_view sText);
// The digits at the very start, for unsigned fields: no blanks, no sign, 0
// without digits, the largest value when they name a larger one.
uint32_t ParseLeadingDigits(std::string_view sText);
// Every "<BR>" of a stored text as a line feed.
std::string ExpandLineBreaks(std::string_view sText);

} // namespace Zeq::Ng
