#include "framework/services/ResourceControllerMessage.h"

#include <cstring>

namespace Zeq::Ng {
namespace {

constexpr uint32_t kInitialOutputSize = 2048;
constexpr uint32_t kElementHeaderSize = 3;
constexpr uint32_t kMaxContentLength = 0xFFFF;

// The optional elements in their order on the wire, after the fixed ones.
constexpr uint8_t kOptionalOrder[]
    = {3, 5, 6, 12, 25, 15, 2, 11, 13, 8, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 32};

const std::vector<uint8_t>& ProtocolIdentification()
{
    static const std::vector<uint8_t> content = [] {
        const char* pszName = CResourceControllerMessage::kProtocolName;
        std::vector<uint8_t> bytes(pszName, pszName + std::strlen(pszName));
        bytes.push_back(0);
        bytes.push_back(CResourceControllerMessage::kProtocolVersion);
        return bytes;
    }();
    return content;
}

void AppendText16(std::vector<uint8_t>& content, const std::string& sText)
{
    const size_t uiLength = sText.size() > kMaxContentLength ? kMaxContentLength : sText.size();
    content.push_back(static_cast<uint8_t>(uiLength >> 8));
    content.push_back(static_cast<uint8_t>(uiLength));
    content.insert(content.end(), sText.begin(), sText.begin() + static_cast<std::ptrdiff_t>(uiLength));
}

// Three texts that fill the content exactly.
bool IsTextTriple(const std::vector<uint8_t>& content)
{
    size_t uiPos = 0;
    for (int i = 0; i < 3; ++i) {
        if (content.size() - uiPos < 2) {
            return false;
        }
        const size_t uiLength = static_cast<size_t>(content[uiPos]) << 8 | content[uiPos + 1];
        uiPos += 2;
        if (content.size() - uiPos < uiLength) {
            return false;
        }
        uiPos += uiLength;
    }
    return uiPos == content.size();
}

} // namespace

CResourceControllerMessage::CResourceControllerMessage()
    : output(kInitialOutputSize)
{
}

bool CResourceControllerMessage::IsKnownElement(uint8_t ucElement)
{
    return ucElement <= eHighestElement && ucElement != 7 && (ucElement <= 25 || ucElement == 32);
}

bool CResourceControllerMessage::HasValidLength(uint8_t ucElement, const std::vector<uint8_t>& content)
{
    switch (ucElement) {
    case eMessageType:
    case eVersionFlag:
    case eResult:
        return content.size() == 1;
    case eProtocol:
        return content.size() == ProtocolIdentification().size();
    case eTransactionReference:
        return content.size() == 5;
    case eInstance:
        return !content.empty() && content.back() == 0;
    case eApplicationInfo:
        return IsTextTriple(content);
    default:
        return true;
    }
}

void CResourceControllerMessage::Clear()
{
    for (TElement& element : elements) {
        element.bPresent = false;
    }
    uiOutputLength = 0;
}

bool CResourceControllerMessage::IsPresent(uint8_t ucElement) const
{
    return ucElement <= eHighestElement && elements[ucElement].bPresent;
}

const std::vector<uint8_t>& CResourceControllerMessage::GetContent(uint8_t ucElement) const
{
    static const std::vector<uint8_t> none;
    return ucElement <= eHighestElement ? elements[ucElement].content : none;
}

void CResourceControllerMessage::SetContent(uint8_t ucElement, std::vector<uint8_t> content)
{
    if (ucElement > eHighestElement) {
        return;
    }
    elements[ucElement].bPresent = true;
    elements[ucElement].content = std::move(content);
}

uint8_t CResourceControllerMessage::GetByte(uint8_t ucElement) const
{
    const std::vector<uint8_t>& content = GetContent(ucElement);
    return content.empty() ? 0 : content[0];
}

void CResourceControllerMessage::SetTransactionReference(uint32_t uiReference, uint8_t ucInitiatingParty)
{
    SetContent(eTransactionReference,
        {static_cast<uint8_t>(uiReference >> 24), static_cast<uint8_t>(uiReference >> 16),
            static_cast<uint8_t>(uiReference >> 8), static_cast<uint8_t>(uiReference), ucInitiatingParty});
}

uint32_t CResourceControllerMessage::GetTransactionReference() const
{
    const std::vector<uint8_t>& content = GetContent(eTransactionReference);
    if (content.size() < 4) {
        return 0;
    }
    return static_cast<uint32_t>(content[0]) << 24 | static_cast<uint32_t>(content[1]) << 16
        | static_cast<uint32_t>(content[2]) << 8 | content[3];
}

uint8_t CResourceControllerMessage::GetInitiatingParty() const
{
    const std::vector<uint8_t>& content = GetContent(eTransactionReference);
    return content.size() < 5 ? 0 : content[4];
}

void CResourceControllerMessage::SetInstanceText(const std::string& sInstance)
{
    std::vector<uint8_t> content(sInstance.begin(), sInstance.end());
    content.push_back(0);
    SetContent(eInstance, std::move(content));
}

void CResourceControllerMessage::SetApplicationInfo(
    const std::string& sApplication, const std::string& sInstance, const std::string& sComputer)
{
    std::vector<uint8_t> content;
    AppendText16(content, sApplication);
    AppendText16(content, sInstance);
    AppendText16(content, sComputer);
    SetContent(eApplicationInfo, std::move(content));
}

bool CResourceControllerMessage::HasMandatoryElements() const
{
    if (!IsPresent(eMessageType)) {
        return false;
    }
    const auto has = [this](std::initializer_list<uint8_t> ids) {
        for (const uint8_t id : ids) {
            if (!IsPresent(id)) {
                return false;
            }
        }
        return true;
    };
    switch (GetMessageType()) {
    case 0:
        return IsPresent(eInstance) || IsPresent(eApplicationInfo);
    case 4:
        return has({3, 4});
    case 5:
        return has({3, 6});
    case 6:
        return has({3});
    case 7:
    case 14:
    case 15:
        return has({eTransactionReference, eData});
    case 8:
        return has({eTransactionReference, eResult, 11});
    case 16:
        return has({11});
    case 9:
    case 12:
        return has({eTransactionReference});
    case 10:
        return has({3, eTransactionReference});
    case 11:
        return has({eTransactionReference, eResult});
    case 18:
        return has({23});
    case 19:
        return has({12});
    default:
        return true;
    }
}

bool CResourceControllerMessage::Append(uint8_t ucElement)
{
    const std::vector<uint8_t>& content
        = ucElement == eProtocol ? ProtocolIdentification() : elements[ucElement].content;
    if (content.size() > kMaxContentLength) {
        return false;
    }
    const uint32_t uiNeeded = uiOutputLength + kElementHeaderSize + static_cast<uint32_t>(content.size());
    size_t uiSize = output.size();
    while (uiSize < uiNeeded) {
        uiSize *= 2;
    }
    output.resize(uiSize);
    uint8_t* pOut = output.data() + uiOutputLength;
    pOut[0] = ucElement;
    pOut[1] = static_cast<uint8_t>(content.size() >> 8);
    pOut[2] = static_cast<uint8_t>(content.size());
    if (!content.empty()) {
        std::memcpy(pOut + kElementHeaderSize, content.data(), content.size());
    }
    uiOutputLength = uiNeeded;
    return true;
}

uint32_t CResourceControllerMessage::Encode()
{
    uiOutputLength = 0;
    if (!IsPresent(eMessageType) || GetMessageType() > kHighestMessageType) {
        return eUnknownMessageType;
    }
    if (uiCheckMode == 1 && !HasMandatoryElements()) {
        return eMandatoryElementMissing;
    }
    const uint8_t ucType = GetMessageType();
    bool bOk = Append(eMessageType);
    if (ucType == 0) {
        bOk = bOk && Append(eProtocol);
    } else if (ucType == 11) {
        for (const uint8_t id : {uint8_t(eTransactionReference), uint8_t(eResult)}) {
            if (IsPresent(id)) {
                bOk = bOk && Append(id);
            }
        }
    }
    if (ucType != 1 && ucType != 16) {
        for (const uint8_t id : kOptionalOrder) {
            if (IsPresent(id)) {
                bOk = bOk && Append(id);
            }
        }
    }
    if (!bOk) {
        uiOutputLength = 0;
        return eBadElement;
    }
    return eSuccess;
}

uint32_t CResourceControllerMessage::Parse(const uint8_t* pData, uint32_t uiLength)
{
    Clear();
    uint32_t uiPos = 0;
    while (uiPos < uiLength) {
        if (uiLength - uiPos < kElementHeaderSize) {
            return eBadElement;
        }
        const uint8_t ucElement = pData[uiPos];
        const uint32_t uiContent = static_cast<uint32_t>(pData[uiPos + 1]) << 8 | pData[uiPos + 2];
        uiPos += kElementHeaderSize;
        if (uiLength - uiPos < uiContent) {
            return eBadElement;
        }
        if (IsKnownElement(ucElement)) {
            std::vector<uint8_t> content(pData + uiPos, pData + uiPos + uiContent);
            if (!HasValidLength(ucElement, content)) {
                return eBadElement;
            }
            SetContent(ucElement, std::move(content));
        }
        uiPos += uiContent;
    }
    if (uiCheckMode == 1 && IsPresent(eMessageType) && !HasMandatoryElements()) {
        return eMandatoryElementMissing;
    }
    return eSuccess;
}

} // namespace Zeq::Ng
