// Stores an account in the client's profile (the XDG folders of the
// environment) with its password remembered and the log-on at start on, so
// that the client started on that profile logs on by itself. The password
// is read from standard input, never from the command line, where every
// process could see it.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "ui/dialogs/AccountStore.h"

namespace {

constexpr const char* kUsage = R"(usage: zd_store_account -user:NAME < PASSWORD-FILE
Stores the account in the client's profile of the current XDG folders, its
password (the first line of standard input) remembered and the log-on at
start on.
)";

} // namespace

int main(int argc, char** argv)
{
    std::string sUser;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-user:", 6) == 0) {
            sUser = argv[i] + 6;
        } else {
            std::fputs(kUsage, std::strcmp(argv[i], "--help") == 0 ? stdout : stderr);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    if (sUser.empty() || sUser.size() > Zeq::Ng::AccountStore::kMaxUserNameLength) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string sPassword;
    if (!std::getline(std::cin, sPassword) || sPassword.empty()) {
        std::fprintf(stderr, "zd_store_account: no password on standard input\n");
        return 2;
    }
    const bool bStored = Zeq::Ng::AccountStore::GetInstance().StorePassword(sUser, std::move(sPassword), true, true);
    if (!bStored) {
        std::fprintf(stderr, "zd_store_account: the account could not be stored in the profile\n");
        return 1;
    }
    return 0;
}
