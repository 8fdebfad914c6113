// The ZeriDarevo client program.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("ZeriDarevo");
            return 0;
        }
    }
    return 0;
}
