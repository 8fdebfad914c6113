#pragma once
// For tests: the application base object's log lines go into a file of the
// test's folder while the object lives, and back to the framework's log after.
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"

#include <string>

namespace Zeq::Ng {

class CLogCapture
{
public:
    explicit CLogCapture(std::string sPath)
        : m_sPath(std::move(sPath))
    {
        CZeqBase::GetInstance().SetLogFileName(m_sPath);
    }
    ~CLogCapture() { CZeqBase::GetInstance().SetLogFileName(""); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    std::string GetText() const
    {
        std::string sText, sError;
        Platform::ReadWholeFile(m_sPath, sText, sError);
        return sText;
    }

private:
    std::string m_sPath;
};

} // namespace Zeq::Ng
