// The fuzz targets the replay program can run, by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct TFuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const TFuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
