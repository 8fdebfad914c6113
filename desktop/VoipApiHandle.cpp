#include "desktop/VoipApiHandle.h"

#include <string_view>
#include <utility>

namespace Zeq::Ng::VoipApi {
namespace {

struct Replacement
{
    std::string_view sFrom;
    std::string_view sTo;
};

// Applied one row after the other over the whole text; the order matters
// (the first row leaves a sequence that a later row turns into one byte).
constexpr Replacement kUtf8ToSingleByte[] = {
    {"\xC3\x83\xC2", "\xC3"}, {"\xC3\xAB", "\xEB"}, {"\xC3\xA9", "\xE9"},
    {"\xC3\xA2", "\xE2"},     {"\xC3\xA4", "\xE4"}, {"\xC3\xA0", "\xE0"},
    {"\xC3\xA5", "\xE5"},     {"\xC3\xA7", "\xE7"}, {"\xC3\xAA", "\xEA"},
    {"\xC3\xA8", "\xE8"},     {"\xC3\xAF", "\xEF"}, {"\xC3\xAE", "\xEE"},
    {"\xC3\xAC", "\xEC"},     {"\xC3\x84", "\xC4"}, {"\xC3\x85", "\xC5"},
    {"\xC3\x89", "\xC9"},     {"\xC3\xA6", "\xE6"}, {"\xC3\x86", "\xC6"},
    {"\xC3\xB4", "\xF4"},     {"\xC3\xB6", "\xF6"}, {"\xC3\xB2", "\xF2"},
    {"\xC3\xBB", "\xFB"},     {"\xC3\xB9", "\xF9"}, {"\xC3\xBF", "\xFF"},
    {"\xC3\x96", "\xD6"},     {"\xC3\x9C", "\xDC"}, {"\xC2\xA2", "\xA2"},
    {"\xC2\xA3", "\xA3"},     {"\xC2\xA5", "\xA5"}, {"\xC6\x92", "\x83"},
    {"\xC3\xA1", "\xE1"},     {"\xC3\xBC", "\xFC"}, {"\xC3\x87", "\xC7"},
    {"\xA7", "\x80"},
};

constexpr Replacement kSingleByteToUtf8[] = {
    {"\xE9", "\xC3\xA9"}, {"\xE2", "\xC3\xA2"}, {"\xE4", "\xC3\xA4"},
    {"\xE0", "\xC3\xA0"}, {"\xE5", "\xC3\xA5"}, {"\xE7", "\xC3\xA7"},
    {"\xEA", "\xC3\xAA"}, {"\xEB", "\xC3\xAB"}, {"\xE8", "\xC3\xA8"},
    {"\xEF", "\xC3\xAF"}, {"\xEE", "\xC3\xAE"}, {"\xEC", "\xC3\xAC"},
    {"\xC4", "\xC3\x84"}, {"\xC5", "\xC3\x85"}, {"\xC9", "\xC3\x89"},
    {"\xE6", "\xC3\xA6"}, {"\xC6", "\xC3\x86"}, {"\xF4", "\xC3\xB4"},
    {"\xF6", "\xC3\xB6"}, {"\xF2", "\xC3\xB2"}, {"\xFB", "\xC3\xBB"},
    {"\xF9", "\xC3\xB9"}, {"\xFF", "\xC3\xBF"}, {"\xD6", "\xC3\x96"},
    {"\xDC", "\xC3\x9C"}, {"\xA3", "\xC2\xA3"}, {"\xE1", "\xC3\xA1"},
    {"\xFC", "\xC3\xBC"}, {"\xC7", "\xC3\x87"}, {"\x80", "\xA7"},
    {"\x83", "\xC6\x92"},
};

// Every occurrence, left to right, never rescanning replaced text.
void ReplaceAll(std::string& sText, std::string_view sFrom, std::string_view sTo)
{
    std::string sOut;
    size_t nStart = 0;
    for (size_t nAt = sText.find(sFrom); nAt != std::string::npos; nAt = sText.find(sFrom, nStart))
    {
        sOut.append(sText, nStart, nAt - nStart);
        sOut.append(sTo);
        nStart = nAt + sFrom.size();
    }
    if (nStart == 0)
        return;
    sOut.append(sText, nStart, std::string::npos);
    sText = std::move(sOut);
}

template <size_t N>
void ApplyTable(std::string& sText, const Replacement (&table)[N])
{
    for (const Replacement& row : table)
        ReplaceAll(sText, row.sFrom, row.sTo);
}

} // namespace

void EncodeHandle(std::string& sHandle)
{
    ApplyTable(sHandle, kSingleByteToUtf8);
    ReplaceAll(sHandle, " ", "&");
}

void DecodeHandle(std::string& sHandle)
{
    Utf8ToSingleByte(sHandle);
    ReplaceAll(sHandle, "&", " ");
}

void Utf8ToSingleByte(std::string& sHandle)
{
    ApplyTable(sHandle, kUtf8ToSingleByte);
}

} // namespace Zeq::Ng::VoipApi
