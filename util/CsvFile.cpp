/*
 * Cuts a byte stream into fields and rows with a three-state machine. ReadFile feeds ProcessChar
 * step by step, and the state lives in members, so it carries over from one chunk to the next.
 * ProcessChar gathers text in m_sField; DeliverField and EndRow report it through the callback
 * pointer, which is set only while ReadFile runs.
 */
#include "util/CsvFile.h"

namespace Zeq::Ng::CsvFile {

namespace {
constexpr size_t kChunkSize = 1024;
constexpr int kNone = -1;
} // namespace

void CCsvFile::ReadFile(std::istream& file, char cSeparator, CCsvFileItf& callback)
{
    m_eState = StateOutside;
    m_iRow = 0;
    m_iColumn = 0;
    m_sField.clear();
    m_rowFields.clear();
    m_cSeparator = cSeparator;
    m_pCallback = &callback;

    // Bytes not yet consumed; a step needs up to two bytes of look-ahead, so
    // the last two bytes of a chunk wait for the next one.
    std::string pending;
    char chunk[kChunkSize];
    bool bEnd = false;
    while (!bEnd) {
        file.read(chunk, kChunkSize);
        // A short read marks the end. A file of exactly 1024 bytes takes a second read of 0 bytes,
        // which releases the two bytes held back.
        size_t uiRead = static_cast<size_t>(file.gcount());
        pending.append(chunk, uiRead);
        bEnd = uiRead < kChunkSize;
        size_t uiPos = 0;
        while (uiPos < pending.size() && (bEnd || pending.size() - uiPos > 2)) {
            auto byteAt = [&](size_t i) {
                // Going through unsigned char keeps byte 0xFF at 255, so it cannot be mistaken for
                // kNone.
                return i < pending.size() ? static_cast<int>(static_cast<unsigned char>(pending[i])) : kNone;
            };
            int iConsumed = 1;
            ProcessChar(byteAt(uiPos), byteAt(uiPos + 1), byteAt(uiPos + 2), iConsumed);
            uiPos += static_cast<size_t>(iConsumed);
        }
        pending.erase(0, std::min(uiPos, pending.size()));
    }

    // A last row without its line end still counts.
    if (m_eState == StateAfterQuote) {
        // The closing quote already delivered the field, so only the row is still open.
        EndRow();
    } else if (!m_sField.empty() || m_iColumn > 0 || m_eState == StateQuoted) {
        // After "a," the column is 1, so an empty last field is reported; after a final CR LF it
        // is 0 and no extra row appears.
        DeliverField();
        EndRow();
    }
    m_eState = StateOutside;
    m_pCallback = nullptr;
}

void CCsvFile::DeliverField()
{
    m_rowFields.push_back(m_sField);
    m_pCallback->OnCsvItem(m_iRow, m_iColumn, m_sField);
    ++m_iColumn;
}

void CCsvFile::EndRow()
{
    // The list is cleared right after the call, so a callback that needs it later must copy it.
    m_pCallback->OnCsvLine(m_iRow, m_rowFields);
    ++m_iRow;
    m_iColumn = 0;
    m_rowFields.clear();
}

void CCsvFile::ProcessChar(int c, int n, int m, int& iConsumed)
{
    const int iSeparator = static_cast<unsigned char>(m_cSeparator);
    iConsumed = 1;
    switch (m_eState) {
    case StateOutside:
        if (c == '"') {
            m_sField.clear();
            m_eState = StateQuoted;
        } else if (c == iSeparator) {
            DeliverField();
            m_sField.clear();
        } else if (c == '\r' && n == '\n') {
            DeliverField();
            EndRow();
            m_sField.clear();
            iConsumed = 2;
        } else {
            m_sField += static_cast<char>(c);
        }
        break;
    case StateQuoted:
        if (c == '"' && n != '"') {
            // Delivering here lets StateAfterQuote skip stray text up to the separator or line end
            // without reporting the field twice. At the end of input n is -1, which also closes
            // the field.
            DeliverField();
            m_sField.clear();
            m_eState = StateAfterQuote;
        } else if (c == '"' && n == '"') {
            m_sField += '"';
            iConsumed = 2;
        } else if (c == '\r' && n == '\r' && m == '\n') {
            m_sField += "\r\n";
            iConsumed = 3;
        } else {
            m_sField += static_cast<char>(c);
        }
        break;
    case StateAfterQuote:
        if (c == iSeparator) {
            m_eState = StateOutside;
        } else if (c == '\r' && n == '\n') {
            EndRow();
            iConsumed = 2;
            m_eState = StateOutside;
        }
        break;
    }
}

} // namespace Zeq::Ng::CsvFile
