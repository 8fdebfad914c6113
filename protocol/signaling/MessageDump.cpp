// The text dump of a message: one line per present element and per unknown
// element, each the element's value text (empty for every element, so no
// password or key ever reaches a trace).
#include "protocol/signaling/VoipSignalingMessageV2.h"

std::string CVoipSignalingMessageV2::Dump() const
{
    std::string sText;
    const auto line = [&sText](const std::string& sLine) {
        sText += sLine;
        sText += '\n';
    };
    if (HasHeader) {
        line(GetValueText(Header));
    }
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    if (Has##Name) {                                                                                         \
        line(GetValueText(Name));                                                                            \
    }
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    ZD_IE_BEGIN(Name, Type, Kind)                                                                            \
    if (Has##Name##List) {                                                                                   \
        line(GetValueText(Name##List, 0));                                                                   \
    }
#define ZD_TYPED_TEXT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
#define ZD_TYPED_INT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
#define ZD_BLOB(Name, Type) ZD_IE_BEGIN(Name, Type, kSingle)
#include "protocol/signaling/SignalingElements.def"
    for (const IEUnknown& tUnknown : UnknownIEs) {
        line(GetValueText(tUnknown));
    }
    if (!sText.empty()) {
        sText.pop_back();
    }
    return sText;
}
