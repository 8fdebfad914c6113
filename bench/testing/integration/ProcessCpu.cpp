#include "bench/testing/integration/ProcessCpu.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace Zeq::Testing {

namespace {

// User plus system time from a stat line, in seconds; false when the line
// does not hold them. The name field may hold blanks: fields are counted
// after its closing parenthesis (state is the first, user time the 12th,
// system time the 13th).
bool StatSeconds(const std::string& sLine, double& dSeconds, std::string* pName)
{
    const size_t uiOpen = sLine.find('(');
    const size_t uiAfter = sLine.rfind(')');
    if (uiOpen == std::string::npos || uiAfter == std::string::npos || uiAfter < uiOpen)
        return false;
    std::vector<std::string> fields;
    size_t uiAt = uiAfter + 2;
    while (uiAt < sLine.size() && fields.size() < 13) {
        const size_t uiEnd = sLine.find(' ', uiAt);
        fields.push_back(sLine.substr(uiAt, uiEnd - uiAt));
        uiAt = uiEnd == std::string::npos ? sLine.size() : uiEnd + 1;
    }
    if (fields.size() < 13)
        return false;
    dSeconds = (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (pName != nullptr)
        *pName = sLine.substr(uiOpen + 1, uiAfter - uiOpen - 1);
    return true;
}

std::string FirstLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string sLine;
    std::getline(file, sLine);
    return sLine;
}

} // namespace

double ProcessCpuSeconds(pid_t pid)
{
    double dSeconds = 0;
    return StatSeconds(FirstLine("/proc/" + std::to_string(pid) + "/stat"), dSeconds, nullptr) ? dSeconds : 0;
}

std::map<pid_t, TThreadCpu> ThreadCpuSeconds(pid_t pid)
{
    std::map<pid_t, TThreadCpu> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        TThreadCpu thread;
        if (StatSeconds(FirstLine(task.path() / "stat"), thread.dSeconds, &thread.sName))
            threads[static_cast<pid_t>(std::stol(task.path().filename().string()))] = thread;
    }
    return threads;
}

std::string ThreadNames(pid_t pid, int& iCount)
{
    std::map<std::string, int> names;
    iCount = 0;
    for (const auto& [tid, thread] : ThreadCpuSeconds(pid)) {
        ++names[thread.sName];
        ++iCount;
    }
    std::string sNames;
    for (const auto& [sName, iTimes] : names)
        sNames += (sNames.empty() ? "" : ", ") + sName + (iTimes > 1 ? " x" + std::to_string(iTimes) : "");
    return sNames;
}

} // namespace Zeq::Testing
