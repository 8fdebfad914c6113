// voipapi-cli: drives the running client's command service from a shell.
#include "desktop/VoipApiCli.h"

#include <iostream>

int main(int argc, char** argv)
{
    return Zeq::Ng::VoipApi::RunVoipApiCli(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr);
}
