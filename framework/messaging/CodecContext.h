#pragma once
// State of the encode and decode running on the calling thread: the buffer of
// the outermost encode (nested messages write into it, and it alone grows),
// the error text of the outermost message being decoded (decoders write their
// failure texts there) and the success flag of a nested encode.
#include <string>

namespace Zeq::Ng::Messaging {

class CMessageBuffer;

class CCodecContext
{
public:
    static constexpr int kIndentStep = 2;

    // The context of the calling thread.
    static CCodecContext& Get();

    // Null while no encode runs.
    CMessageBuffer* GetCurrentBuffer() const { return m_pCurrentBuffer; }
    bool GetSuccess() const { return m_bSuccess; }
    void SetSuccess(bool bSuccess) { m_bSuccess = bSuccess; }
    // Null while no decode runs.
    std::string* GetErrorTarget() const { return m_psErrorText; }

    // Writes a failure text into the outermost message's error text; does
    // nothing outside a message decode.
    void SetErrorText(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    void BeginEncode(CMessageBuffer* pBuffer) { m_pCurrentBuffer = pBuffer; }
    void EndEncode() { m_pCurrentBuffer = nullptr; }
    void BeginDecode(std::string* psErrorText) { m_psErrorText = psErrorText; }
    void EndDecode() { m_psErrorText = nullptr; }

private:
    CMessageBuffer* m_pCurrentBuffer = nullptr;
    std::string* m_psErrorText = nullptr;
    bool m_bSuccess = true;
};

} // namespace Zeq::Ng::Messaging
