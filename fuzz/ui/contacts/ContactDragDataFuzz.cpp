// A drop's payload of any content: what reads writes back to the same bytes,
// and never names more rows than the cap.
#include "ui/contacts/ContactDragData.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string_view bytes(reinterpret_cast<const char*>(pData), uiSize);
    Zeq::Ng::TContactDragData data;
    if (Zeq::Ng::ReadContactDragData(bytes, data)) {
        FuzzCheck(data.rowIds.size() <= Zeq::Ng::kMaxDragRows);
        FuzzCheck(Zeq::Ng::WriteContactDragData(data) == bytes);
    }
    return 0;
}
