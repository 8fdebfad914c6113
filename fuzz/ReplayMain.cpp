// Replays a fuzz target's corpus without libFuzzer, for the test build: every
// file under the given folders, the empty input, and fixed-seed mutations of
// each file (bit flips, truncations, byte runs), so CI exercises the target
// on every run. Real fuzzing uses scripts/fuzz.sh.
//   zd_fuzz_replay <target> <corpus folder>...
#include "fuzz/ReplayTargets.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

constexpr int kMutationsPerFile = 200;

using TRun = int (*)(const uint8_t* data, size_t size);

void RunOne(TRun run, const std::vector<uint8_t>& input)
{
    // A copy sized exactly to the input lets AddressSanitizer see over-reads,
    // even of one byte.
    auto* buffer = new uint8_t[input.size()];
    std::copy(input.begin(), input.end(), buffer);
    run(buffer, input.size());
    delete[] buffer;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> input, std::mt19937& random)
{
    switch (random() % 4) {
    case 0:
        if (!input.empty()) {
            input[random() % input.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        break;
    case 1:
        if (!input.empty()) {
            input.resize(random() % input.size());
        }
        break;
    case 2:
        if (!input.empty()) {
            input[random() % input.size()] = static_cast<uint8_t>(random() % 2 ? 0xFF : 0x00);
        }
        break;
    default:
        input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : random() % input.size()),
            random() % 8 + 1, static_cast<uint8_t>(random()));
        break;
    }
    return input;
}

TRun FindTarget(const char* sName)
{
    for (size_t i = 0; i < kFuzzTargetCount; ++i) {
        if (std::strcmp(kFuzzTargets[i].name, sName) == 0) {
            return kFuzzTargets[i].run;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const TRun run = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (run == nullptr) {
        std::fprintf(stderr, "usage: %s <fuzz target> <corpus folder>...\n", argv[0]);
        return 1;
    }
    std::mt19937 random(20261214);
    size_t files = 0;
    RunOne(run, {});
    for (int i = 2; i < argc; ++i) {
        // A misnamed or missing corpus would leave the target all but untested.
        std::error_code error;
        if (!std::filesystem::is_directory(argv[i], error)) {
            std::fprintf(stderr, "no corpus folder %s\n", argv[i]);
            return 1;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
            if (!entry.is_regular_file()) {
                continue;
            }
            std::ifstream file(entry.path(), std::ios::binary);
            std::vector<uint8_t> input(
                (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            RunOne(run, input);
            for (int m = 0; m < kMutationsPerFile; ++m) {
                RunOne(run, Mutate(input, random));
            }
            ++files;
        }
    }
    std::printf("replayed %zu corpus files with %d mutations each\n", files, kMutationsPerFile);
    if (files == 0) {
        std::fprintf(stderr, "the corpus holds no files\n");
        return 1;
    }
    return 0;
}
