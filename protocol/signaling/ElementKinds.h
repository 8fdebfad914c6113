#pragma once
// How the encoder and decoder treat a row of the element table
// (SignalingElements.def).
#include <cstdint>

enum EElementKind : uint32_t {
    kSingle = 0, // written when present, read into its record
    kOlder = 1, // written at its place, filled from its newer version when that is present
    kDerived = 2, // written only filled from its newer version
    kShadow = 4, // filled from its newer version and marked present, never written
    kList = 8, // the first one received fills the single member, two or more the list
    kAlwaysList = 16, // every one received goes into the list
    kEncodeOnly = 32, // written when present; received as an unknown element
    kUnnamed = 64, // no element name: its name text is "unknown"
};
