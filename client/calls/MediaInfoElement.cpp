/*
 * Copies a media description field by field into the signaling element and back, converting enums,
 * integers and flags on the way. Both directions hold the codec count to five, the number of codec
 * slots they handle.
 */
#include "client/calls/MediaInfoElement.h"

#include <algorithm>

namespace Zeq::Ng {

void MediaInfoToElement(const MediaInfo& media, CVoipSignalingMessageV2::IEMediaInfoV2& element)
{
    using E = CVoipSignalingMessageV2;
    element.uiInternetConnectionType = static_cast<uint16_t>(media.InternetConnectionType);
    element.tPrivateAddress = {media.PrivateAddress.uiAddressNet, media.PrivateAddress.uiPort};
    element.tPublicAddress = {media.PublicAddress.uiAddressNet, media.PublicAddress.uiPort};
    element.ePublicPortInfoType = static_cast<E::EPublicPortInfoType>(media.PublicPortInfoType);
    element.iNrOfPublicPorts = static_cast<int32_t>(media.NrOfPublicPorts);
    element.uiPublicPortStep = static_cast<uint32_t>(media.PublicPortStep);
    element.iStreamId = static_cast<int32_t>(media.StreamId);
    // The cut comes before the narrowing: 260 becomes 5, where a plain cast to 8 bits would make
    // it 4.
    element.uiNumberOfCodecs = static_cast<uint8_t>(std::min<uint32_t>(media.NumberOfCodecs, 5));
    // All five slots are written whatever the count, so an element used before keeps no old codec.
    for (size_t i = 0; i < 5; ++i)
        element.aCodecs[i] = static_cast<E::ECodec>(media.Codec[i]);
    element.bEncryptionEnabled = media.EncryptionEnabled != 0;
    element.bZeqCustom1 = media.ZeqCustom1 != 0;
    element.bZeqCustom2 = media.ZeqCustom2 != 0;
    element.bZeqCustom3 = media.ZeqCustom3 != 0;
    element.bRtp = media.Rtp != 0;
}

MediaInfo MediaInfoFromElement(const CVoipSignalingMessageV2::IEMediaInfoV2& element)
{
    MediaInfo media;
    media.InternetConnectionType = element.uiInternetConnectionType;
    // The element gives an address and a port; the third member has no source there and is set to
    // 0.
    media.PrivateAddress = {element.tPrivateAddress.uiAddress, static_cast<uint16_t>(element.tPrivateAddress.iPort), 0};
    media.PublicAddress = {element.tPublicAddress.uiAddress, static_cast<uint16_t>(element.tPublicAddress.iPort), 0};
    media.PublicPortInfoType = static_cast<uint32_t>(element.ePublicPortInfoType);
    media.NrOfPublicPorts = static_cast<uint32_t>(element.iNrOfPublicPorts);
    // Reverses the cast made on the way out: 4294967295 becomes -1 again.
    media.PublicPortStep = static_cast<int32_t>(element.uiPublicPortStep);
    media.StreamId = static_cast<uint32_t>(element.iStreamId);
    media.NumberOfCodecs = std::min<uint32_t>(element.uiNumberOfCodecs, 5);
    // Bounded by the count already cut: a count of 9 reads five entries, and a count of 2 leaves
    // the other slots as MediaInfo starts them.
    for (size_t i = 0; i < media.NumberOfCodecs; ++i)
        media.Codec[i] = static_cast<uint32_t>(element.aCodecs[i]);
    media.EncryptionEnabled = element.bEncryptionEnabled ? 1 : 0;
    media.ZeqCustom1 = element.bZeqCustom1 ? 1 : 0;
    media.ZeqCustom2 = element.bZeqCustom2 ? 1 : 0;
    media.ZeqCustom3 = element.bZeqCustom3 ? 1 : 0;
    media.Rtp = element.bRtp ? 1 : 0;
    return media;
}

} // namespace Zeq::Ng
