#pragma once
// Reader of character-separated text files (rows end with CR LF; quoted
// fields may hold separators, doubled quotes and line ends). It reports each
// field and each row to a callback, synchronously on the caller's thread.
// Bytes pass through unchanged: no character-set conversion.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace Zeq::Ng::CsvFile {

using CStringArray = std::vector<std::string>;

class CCsvFileItf
{
public:
    virtual ~CCsvFileItf() = default;
    // A row is complete.
    virtual void OnCsvLine(int32_t iRow, const CStringArray& fields) = 0;
    // A field is complete.
    virtual void OnCsvItem(int32_t iRow, int32_t iColumn, const std::string& sField) = 0;
};

class CCsvFile
{
public:
    enum EState : int32_t {
        StateOutside = 0, // start of a field or inside an unquoted field
        StateQuoted = 1, // inside a quoted field
        StateAfterQuote = 2, // after the closing quote of a field
    };

    // Reads the stream from its current position to its end. A last row
    // without a line end is reported as well. The stream stays the caller's.
    void ReadFile(std::istream& file, char cSeparator, CCsvFileItf& callback);

    // One step over the current byte and the (up to) two bytes after it; a
    // missing byte is passed as -1. Returns how many bytes were consumed.
    void ProcessChar(int c, int n, int m, int& iConsumed);

    void SetState(EState eState) { m_eState = eState; }

private:
    void DeliverField();
    void EndRow();

    EState m_eState = StateOutside;
    char m_cSeparator = ',';
    std::string m_sField;
    CStringArray m_rowFields;
    int32_t m_iRow = 0;
    int32_t m_iColumn = 0;
    CCsvFileItf* m_pCallback = nullptr;
};

} // namespace Zeq::Ng::CsvFile
