// Character-separated files picked by the user: the first byte is the
// separator, the rest the file.
#include "util/CsvFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

namespace {

class CCounter : public Zeq::Ng::CsvFile::CCsvFileItf
{
public:
    void OnCsvLine(int32_t, const Zeq::Ng::CsvFile::CStringArray& fields) override
    {
        uiFields += fields.size();
    }
    void OnCsvItem(int32_t, int32_t, const std::string& sField) override { uiBytes += sField.size(); }
    size_t uiFields = 0;
    size_t uiBytes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize == 0)
        return 0;
    std::istringstream file(std::string(reinterpret_cast<const char*>(pData) + 1, uiSize - 1));
    CCounter counter;
    Zeq::Ng::CsvFile::CCsvFile reader;
    reader.ReadFile(file, static_cast<char>(pData[0]), counter);
    return 0;
}
