#pragma once

// The photo slots of a case. The values double as photo tags; user photos are numbered from
// userPhotoBase up.
enum RequiredImageType : int {
    RequiredFrontal = 0,
    RequiredRetracted = 1,
    RequiredOcclusal = 2,
    Required12OClock = 3,
    OptionalLeftProfile = 4,
    OptionalRightProfile = 5,
    UserPhotoBase = 100,
};
