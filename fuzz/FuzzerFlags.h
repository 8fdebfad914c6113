#pragma once
// libFuzzer flags a target always runs with, put before the command line's
// own (a flag given there still wins). For LLVMFuzzerInitialize:
//   return AddFuzzerFlags(piArgc, pppArgv, {"-detect_leaks=0"});
#include <initializer_list>
#include <vector>

inline int AddFuzzerFlags(int* piArgc, char*** pppArgv, std::initializer_list<const char*> flags)
{
    static std::vector<char*> s_args;
    s_args.assign(*pppArgv, *pppArgv + *piArgc);
    // libFuzzer reads its arguments and never writes them.
    for (const char* pszFlag : flags)
        s_args.insert(s_args.begin() + 1, const_cast<char*>(pszFlag));
    s_args.push_back(nullptr);
    *piArgc = static_cast<int>(s_args.size() - 1);
    *pppArgv = s_args.data();
    return 0;
}
