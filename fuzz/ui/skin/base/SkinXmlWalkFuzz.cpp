// Layout files from outside: parse any text and walk what parsed.
#include "ui/skin/base/XmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Adding up the lengths uses every string the walk hands over; pData is the caller's running
// total.
void Count(void* pData, int, const std::string& sPath, const std::string& sName, const std::string& sParentId,
    const std::string& sAttribute, const std::string& sValue, bool)
{
    *static_cast<size_t*>(pData) += sPath.size() + sName.size() + sParentId.size() + sAttribute.size() + sValue.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::CXmlDocument document;
    // The result is not looked at, so the walk also runs over a document whose text was refused.
    document.LoadXml(std::string_view(reinterpret_cast<const char*>(pData), uiSize));
    size_t uiTotal = 0;
    document.Walk(&uiTotal, Count, true);
    return 0;
}
