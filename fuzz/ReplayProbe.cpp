// A fuzz target with a one-byte over-read, for the test of the replay driver.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    volatile uint8_t byLast = 0;
    if (size == 3)
        byLast = data[size]; // one byte past the input
    (void)byLast;
    return 0;
}
