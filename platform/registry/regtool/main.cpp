// regtool: reads and changes the user's registry store from the command line.
#include "platform/registry/RegCommand.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace Zeq::Platform::Registry;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string sOut;
    std::string sErr;
    const int iStatus = RunRegCommand(args, CRegistryStore::GetUserStore(), sOut, sErr);
    std::fputs(sOut.c_str(), stdout);
    std::fputs(sErr.c_str(), stderr);
    return iStatus;
}
