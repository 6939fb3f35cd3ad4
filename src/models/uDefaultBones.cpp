#include "models/uDefaultBones.h"

namespace tarvel {

const std::array<const char*, DefaultBoneCount> DefaultBoneNames = {
    "Bip01 Pelvis",     "Bip01 Spine",      "Bip01 Spine1",     "Bip01 Spine2",     "Bip01 Spine3",
    "Bip01 Neck",       "Bip01 Head",       "Bip01 L Clavicle", "Bip01 L UpperArm", "Bip01 L Forearm",
    "Bip01 L Hand",     "Bip01 L Finger0",  "Bip01 L Finger01", "Bip01 L Finger02", "Bip01 L Finger1",
    "Bip01 L Finger11", "Bip01 L Finger12", "Bip01 L Finger2",  "Bip01 L Finger21", "Bip01 L Finger22",
    "Bip01 L Finger3",  "Bip01 L Finger31", "Bip01 L Finger32", "Bip01 L Finger4",  "Bip01 L Finger41",
    "Bip01 L Finger42", "Bip01 R Clavicle", "Bip01 R UpperArm", "Bip01 R Forearm",  "Bip01 R Hand",
    "Bip01 R Finger0",  "Bip01 R Finger01", "Bip01 R Finger02", "Bip01 R Finger1",  "Bip01 R Finger11",
    "Bip01 R Finger12", "Bip01 R Finger2",  "Bip01 R Finger21", "Bip01 R Finger22", "Bip01 R Finger3",
    "Bip01 R Finger31", "Bip01 R Finger32", "Bip01 R Finger4",  "Bip01 R Finger41", "Bip01 R Finger42",
    "Bip01 L Thigh",    "Bip01 L Calf",     "Bip01 L Foot",     "Bip01 L Toe0",     "Bip01 R Thigh",
    "Bip01 R Calf",     "Bip01 R Foot",     "Bip01 R Toe0",
};

// Spine chain up to the head; each clavicle hangs on the neck, each arm runs down to its hand, each finger
// is a chain of three joints on the hand; each leg runs from the pelvis down to the toe.
const std::array<std::int32_t, DefaultBoneCount> DefaultBoneParents = {
    -1, 0,  1,  2,  3,  4,  5,                                  // pelvis .. head
    5,  7,  8,  9,                                              // left clavicle .. hand
    10, 11, 12, 10, 14, 15, 10, 17, 18, 10, 20, 21, 10, 23, 24, // left fingers
    5,  26, 27, 28,                                             // right clavicle .. hand
    29, 30, 31, 29, 33, 34, 29, 36, 37, 29, 39, 40, 29, 42, 43, // right fingers
    0,  45, 46, 47,                                             // left leg
    0,  49, 50, 51,                                             // right leg
};

} // namespace tarvel
