/*
 * Turns the dragged rows of a contact list into bytes and back, with Put and Get laying out every
 * number low byte first. The reader checks size, magic, version and row count before it touches
 * its output, so a refused payload leaves the caller's data as it was.
 */
#include "ui/contacts/ContactDragData.h"

namespace Zeq::Ng {
namespace {

constexpr std::string_view kMagic = "ZDCL";
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderSize = 4 + 1 + 4 + 4 + 2;

void Put(std::string& out, uint32_t uiValue, int iBytes)
{
    for (int i = 0; i < iBytes; ++i)
        out += static_cast<char>((uiValue >> (8 * i)) & 0xFF);
}

uint32_t Get(std::string_view bytes, size_t uiAt, int iBytes)
{
    uint32_t uiValue = 0;
    for (int i = 0; i < iBytes; ++i)
        uiValue |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[uiAt + static_cast<size_t>(i)])) << (8 * i);
    return uiValue;
}

} // namespace

std::string WriteContactDragData(const TContactDragData& data)
{
    // The limit also keeps the count within its two bytes, which end at 65535.
    if (data.rowIds.size() > kMaxDragRows)
        return {};
    std::string out(kMagic);
    out += static_cast<char>(kVersion);
    Put(out, data.uiProcessId, 4);
    Put(out, data.uiSourceList, 4);
    Put(out, static_cast<uint32_t>(data.rowIds.size()), 2);
    for (const uint32_t uiId : data.rowIds)
        Put(out, uiId, 4);
    return out;
}

bool ReadContactDragData(std::string_view bytes, TContactDragData& data)
{
    if (bytes.size() < kHeaderSize || bytes.size() > kHeaderSize + 4 * kMaxDragRows || bytes.substr(0, 4) != kMagic
        || static_cast<uint8_t>(bytes[4]) != kVersion)
        return false;
    const size_t uiCount = Get(bytes, 13, 2);
    // The length must match the count exactly: one row means 15 + 4 = 19 bytes, and 20 are
    // refused.
    if (uiCount > kMaxDragRows || bytes.size() != kHeaderSize + 4 * uiCount)
        return false;
    data.uiProcessId = Get(bytes, 5, 4);
    data.uiSourceList = Get(bytes, 9, 4);
    data.rowIds.clear();
    for (size_t i = 0; i < uiCount; ++i)
        data.rowIds.push_back(Get(bytes, kHeaderSize + 4 * i, 4));
    return true;
}

} // namespace Zeq::Ng
