#pragma once
// Common base of the log writer (CLog) and the trace writer (CTrace): the
// enabled flag, the file name, the text that starts every line, and the
// formatting of one line into a storage buffer.
#include "framework/core/StorageInterface.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {
class CLogTraceTesting; // LogTraceTesting.h: puts the process-wide state back for the next test
}

namespace Zeq::Ng::LogTrace {

class CTraceIndent;

// The text of a line whose string arguments could not be converted: a marker
// and the raw format, so that the faulty call can be found.
std::string MakeConversionErrorText(const char* pszFormat);

// Formats into a buffer that grows, in whole steps of uiStep bytes, to what
// the formatting asks for; a line that cannot be converted becomes the
// conversion-error text.
void FormatIntoBuffer(std::vector<char>& buffer, size_t uiStep, const char* pszFormat, va_list args)
    __attribute__((format(printf, 3, 0)));

class CLogTraceBase
{
public:
    virtual ~CLogTraceBase() = default;
    CLogTraceBase(const CLogTraceBase&) = delete;
    CLogTraceBase& operator=(const CLogTraceBase&) = delete;

    virtual bool IsEnabled() const { return bEnabled.load(std::memory_order_relaxed); }

    // Sets the enabled flag; with bAlsoStorage also switches the local file
    // storage of the writer's type on. Any thread.
    void SetEnabled(bool bOn, bool bAlsoStorage);

    // The file name becomes "<application>[<instance>]<extension>" and lines
    // are produced from now on. Called by the framework's start before other
    // threads log; Exit stops producing lines.
    void Init(const std::string& sApplicationName, int32_t iInstance);
    void Exit();

    // Formats one line and hands it to the storage. Any thread.
    void Write(const char* pszFormat, va_list args) __attribute__((format(printf, 2, 0)));

    // Sees every line that a log or trace writer hands to its storage, as
    // formatted, before it is stored (the application keeps recent lines for
    // error reports). nullptr removes it. The observer runs on the writing
    // thread and must not write log or trace lines itself.
    using TLineObserver = void (*)(Storage::IStorageInterface::EStorageType eType, const char* pszLine);
    static void SetLineObserver(TLineObserver observer);

    // The storage folder of the writer's type and the file name.
    std::string GetFilePath() const;
    // Shows the file to the user (OpenOrActivateFile); false when it cannot.
    bool ShowFile() const;
    const std::string& GetFileName() const { return sFileName; }

    // The start-of-line and end-of-line texts of a line written now: for the
    // trace "YYYY-mm-dd HH:MM:SS [<thread id, 6 digits or more>] <indentation>",
    // for the others "YYYY-mm-dd HH:MM:SS ".
    void MakeLineTexts(std::string& sStartOfLine, std::string& sEndOfLine) const;

protected:
    friend class Zeq::Ng::CLogTraceTesting;
    static std::atomic<TLineObserver>& LineObserver();
    explicit CLogTraceBase(Storage::IStorageInterface::EStorageType eStorageType);

    std::atomic<bool> bEnabled {true};
    const Storage::IStorageInterface::EStorageType eStorageType;
    Storage::IStorageInterface* const pStorage;
    CTraceIndent& indent;
    std::atomic<bool> bReady {false};
    std::string sFileName = "Unknown";
};

} // namespace Zeq::Ng::LogTrace
