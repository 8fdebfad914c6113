#pragma once
// For tests: the application base object's log lines go into a file of the
// test's folder while the object lives; the process-wide log state is put
// back as a new process has it before and after.
#include "framework/core/LogTraceTesting.h"

#include <string>

namespace Zeq::Ng {

class CLogCapture
{
public:
    explicit CLogCapture(std::string sPath)
        : m_sPath(std::move(sPath))
    {
        CLogTraceTesting::Reset();
        const std::string sFolder = m_sPath.substr(0, m_sPath.rfind('/'));
        Storage::CStorage::GetInstance().ApplySettings(Storage::IStorageInterface::eLog, {true, sFolder, 1u << 30}, {});
        Storage::CStorageFileWriter::GetInstance().Start();
        CZeqBase::GetInstance().SetLogFileName(m_sPath);
    }
    ~CLogCapture()
    {
        CZeqBase::GetInstance().SetLogFileName("");
        CLogTraceTesting::Reset();
    }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    // Writes what waits first.
    std::string GetText() const
    {
        Storage::CStorageFileWriter::GetInstance().Stop();
        Storage::CStorageFileWriter::GetInstance().Start();
        return ReadTestFile(m_sPath);
    }

private:
    std::string m_sPath;
};

} // namespace Zeq::Ng
