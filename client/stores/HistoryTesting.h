/*
 * Gives tests simple call and click-to-call records that pass through the history reader and
 * writer. The factory hands them out behind the record interfaces. Each Read goes through
 * ReadRecordLines, which stops at the end line so that the next record starts right behind it, and
 * each Write closes with that line. The fields are public, so a test can set or check them
 * directly.
 */
#pragma once
// Stand-ins of the call and click-to-call records for tests and fuzz
// targets, until the calls subsystem provides the real ones. They keep a
// few lines the way the real records do: a call is found by its "NUMBER="
// line, a click-to-call by its "ANR=" line.
#include "client/stores/HistoryFile.h"
#include "util/StringHelpers.h"

#include <sys/stat.h>

namespace Zeq::Ng::Testing {

// Hands each line of one record to onLine, up to and including the end line.
template<class OnLine> void ReadRecordLines(CHistoryReader& reader, OnLine onLine)
{
    // The end line is consumed but not passed on. Input that runs out without one simply ends the
    // record.
    std::string sLine;
    while (reader.ReadLine(sLine)) {
        if (EqualsIgnoringAsciiCase(sLine, kHistoryRecordEnd))
            break;
        onLine(sLine);
    }
}

class CFakeCall : public ICallRecord
{
public:
    // Whether a record was found rests on the NUMBER= line alone, even one with an empty value.
    // Without it the lines up to the end are still used up. Fields without a line keep their old
    // values, so read into a fresh object.
    bool Read(CHistoryReader& reader) override
    {
        bool bFound = false;
        ReadRecordLines(reader, [&](const std::string& sLine) {
            if (sLine.starts_with("NUMBER=")) {
                number = sLine.substr(7);
                bFound = true;
            } else if (sLine.starts_with("CALLSTARTTIME=")) {
                startTime = ParseLeadingNumber(std::string_view(sLine).substr(14));
            } else if (sLine.starts_with("RECORDING=")) {
                recording = sLine.substr(10);
            } else if (sLine.starts_with("NEWVOICEMAIL=")) {
                newVoiceMail = sLine.substr(13) == "1";
            }
        });
        return bFound;
    }
    void Write(CHistoryWriter& writer) const override
    {
        writer.WriteValue("NUMBER=", number);
        writer.WriteValue("CALLSTARTTIME=", std::to_string(startTime));
        if (!recording.empty())
            writer.WriteValue("RECORDING=", recording);
        writer.WriteValue("NEWVOICEMAIL=", newVoiceMail ? "1" : "0");
        writer.WriteLine(kHistoryRecordEnd);
    }
    int64_t GetTime() const override { return startTime; }
    bool GetRecordingFile(std::string* pPath) const override
    {
        // lstat looks at the path itself and does not follow a symbolic link, so a link whose
        // target is gone still counts. pPath may be null, and the string stays untouched when the
        // answer is false.
        struct stat info {};
        if (recording.empty() || ::lstat(recording.c_str(), &info) != 0)
            return false;
        if (pPath)
            *pPath = recording;
        return true;
    }
    bool HasNewVoiceMail() const override { return newVoiceMail; }
    void SetNewVoiceMail(bool bNew) override { newVoiceMail = bNew; }

    std::string number;
    int64_t startTime = 0;
    std::string recording;
    bool newVoiceMail = false;
};

class CFakeClick2Call : public IHistoryRecord
{
public:
    // Looks for ANR= where a call looks for NUMBER=, so the lines that CFakeCall writes give false
    // here.
    bool Read(CHistoryReader& reader) override
    {
        bool bFound = false;
        ReadRecordLines(reader, [&](const std::string& sLine) {
            if (sLine.starts_with("ANR=")) {
                anr = sLine.substr(4);
                bFound = true;
            } else if (sLine.starts_with("BNR=")) {
                bnr = sLine.substr(4);
            } else if (sLine.starts_with("CALLSTARTTIME=")) {
                startTime = ParseLeadingNumber(std::string_view(sLine).substr(14));
            }
        });
        return bFound;
    }
    void Write(CHistoryWriter& writer) const override
    {
        writer.WriteValue("ANR=", anr);
        writer.WriteValue("BNR=", bnr);
        writer.WriteValue("CALLSTARTTIME=", std::to_string(startTime));
        writer.WriteLine(kHistoryRecordEnd);
    }
    int64_t GetTime() const override { return startTime; }

    std::string anr;
    std::string bnr;
    int64_t startTime = 0;
};

class CFakeRecordFactory : public IHistoryRecordFactory
{
public:
    std::unique_ptr<ICallRecord> NewCall() override { return std::make_unique<CFakeCall>(); }
    std::unique_ptr<IHistoryRecord> NewClick2Call() override { return std::make_unique<CFakeClick2Call>(); }
};

} // namespace Zeq::Ng::Testing
