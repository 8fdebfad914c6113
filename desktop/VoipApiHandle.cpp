#include "desktop/VoipApiHandle.h"

#include "platform/TextCodec.h"

#include <string_view>
#include <utility>

namespace Zeq::Ng::VoipApi {
namespace {

struct Replacement
{
    std::string_view sFrom;
    std::string_view sTo;
};

// How programs written for Windows-1252 wrote a handle's accented letters;
// applied one row after the other over the whole text, in this order (the
// first row leaves a sequence that a later row turns into one byte).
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

void Utf8ToSingleByte(std::string& sText)
{
    for (const Replacement& row : kUtf8ToSingleByte)
        ReplaceAll(sText, row.sFrom, row.sTo);
}

} // namespace

void EncodeHandle(std::string& sHandle)
{
    sHandle = Platform::Utf8ToAnsi(sHandle);
    ReplaceAll(sHandle, " ", "&");
}

void DecodeHandle(std::string& sHandle)
{
    HandleToUtf8(sHandle);
    ReplaceAll(sHandle, "&", " ");
}

void HandleToUtf8(std::string& sHandle)
{
    // UTF-8 is taken as it is: the table's rows would cut its characters
    // apart (A7 is a continuation byte of many).
    if (Platform::IsValidUtf8(sHandle))
        return;
    Utf8ToSingleByte(sHandle);
    sHandle = Platform::Cp1252ToUtf8(sHandle);
}

} // namespace Zeq::Ng::VoipApi
