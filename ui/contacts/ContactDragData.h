#pragma once
// What a drag out of the contact list carries: the dragged rows by their
// ids (never by address), and the process and list window they belong to,
// so a drop is taken only by the list that started it. Little-endian bytes:
// "ZDCL", version 1, process id (4), list window (4), row count (2), the
// row ids (4 each).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

inline constexpr std::string_view kContactDragFormat = "application/x-zeridarevo-contact-rows";
// More rows than a list shows; a longer payload is refused unread.
inline constexpr size_t kMaxDragRows = 10000;

struct TContactDragData
{
    uint32_t uiProcessId = 0;
    uint32_t uiSourceList = 0;
    std::vector<uint32_t> rowIds;
};

// Empty for more than kMaxDragRows rows.
std::string WriteContactDragData(const TContactDragData& data);
// False for anything but exactly one well-formed payload.
bool ReadContactDragData(std::string_view bytes, TContactDragData& data);

} // namespace Zeq::Ng
