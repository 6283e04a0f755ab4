// The log tags and the fixed texts the library prints, each defined once and used where it is
// emitted. Android log lines are written at priority verbose; format strings are checked by the
// compiler against their arguments at each use.
#pragma once

namespace corvelle::messages {

// ---- Android log tags ----
// Face and frame entries, and the motion detector's initNative.
inline constexpr char LOGTAG[] = "Native-lib";
// Everything else of motion detection.
inline constexpr char MOTION_TAG[] = "debugMotion";

// ---- Native-lib lines ----
inline constexpr char AGCIE_DURATION[] = "nativeAGCIE at %d ms";
inline constexpr char ALGO_REGISTERED[] = "algo_test: %s";
inline constexpr char ALGO_SELECTED[] = "algo_selected_name: %s";

// ---- debugMotion lines ----
inline constexpr char IMAGE_NULL[] = "image from jni null";
inline constexpr char NO_DETECTOR[] = "no motion detector for device %s";
// A MotionCamera's frame of a new size: the device id, then what the old model refused.
inline constexpr char MODEL_RESTART[] = "new model for device %s: %s";
inline constexpr char CREATE_START[] = "start create";
inline constexpr char CREATE_SUCCESS[] = "create success";
inline constexpr char CREATE_FAIL[] = "create fail";
inline constexpr char RELEASE_MODEL[] = "release model";
// Progress marks of the ViBe model's allocation: the history images (1 to 4), then the random
// tables (5 to 7).
inline constexpr char MARK1[] = "mark1";
inline constexpr char MARK2[] = "mark2";
inline constexpr char MARK3[] = "mark3";
inline constexpr char MARK4[] = "mark4";
inline constexpr char MARK5[] = "mark5";
inline constexpr char MARK6[] = "mark6";
inline constexpr char MARK7[] = "mark7";

// ---- standard output ----
// The ViBe parameter printout, one line each.
inline constexpr char VIBE_PARAMS_TITLE[] = "Using ViBe background subtraction algorithm\n";
inline constexpr char VIBE_PARAMS_SAMPLES[] = "  - Number of samples per pixel:       %03d\n";
inline constexpr char VIBE_PARAMS_MATCHES[] = "  - Number of matches needed:          %03d\n";
inline constexpr char VIBE_PARAMS_THRESHOLD[] = "  - Matching threshold:                %03d\n";
inline constexpr char VIBE_PARAMS_UPDATE[] = "  - Model update subsampling factor:   %03d\n";
// The tracker entry's one-time lookup of TrackBox$NativeTrackBox (no newline, as printed).
inline constexpr char TRACKBOX_CLASS_FOUND[] = "sucessfully created class";
inline constexpr char TRACKBOX_CTOR_FOUND[] = "sucessfully created ctorID";

// ---- standard error ----
inline constexpr char HUNGARIAN_NEGATIVE_COST[] = "All matrix elements have to be non-negative.";
inline constexpr char SEF_ESTIMATION_STOPPED[] =
    "The estimation of the number of image required in the sequence stopped, please check the parameters!";

}  // namespace corvelle::messages
