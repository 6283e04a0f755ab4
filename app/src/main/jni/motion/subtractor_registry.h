// What each registered subtractor takes, stated where it registers: its frames (BGR or luma) and
// the seed of its draws (the process-wide rand(), or its device's id). The device map and frame
// motion read it here; a new algorithm is one Registration.
#pragma once

#include "MotionDetection/IBGS.h"

#include <cstdint>
#include <string>
#include <typeinfo>

namespace corvelle::motion {

enum class SubtractorInput { bgr, luma };
enum class SubtractorSeeding { processRand, deviceId };

struct SubtractorTraits {
    SubtractorInput input;
    SubtractorSeeding seeding;
    // Sets the seed of a subtractor of this algorithm before its first frame (deviceId only).
    void (*seed)(bgs::algorithms::IBGS& subtractor, uint64_t seed);
};

// Tags of the two seedings: a subtractor seeded by its device id has setSeed(uint64_t).
struct DrawsFromRand {};
struct SeededByDeviceId {};

// Stores the traits of the algorithm `name`, whose subtractors are of type `type`.
void recordTraits(const std::string& name, const std::type_info& type, const SubtractorTraits& traits);

// The traits of a registered algorithm, or of a subtractor by its type; NULL when not registered.
const SubtractorTraits* traitsOf(const std::string& name);
const SubtractorTraits* traitsOf(const bgs::algorithms::IBGS& subtractor);

// A file-local object of this type registers T (default-constructed) under `name` in the
// registry (BGS_Factory), with what it takes.
template <class T>
class Registration {
public:
    Registration(const char* name, SubtractorInput input, DrawsFromRand) {
        add(name, SubtractorTraits{input, SubtractorSeeding::processRand, nullptr});
    }
    Registration(const char* name, SubtractorInput input, SeededByDeviceId) {
        add(name, SubtractorTraits{input, SubtractorSeeding::deviceId,
                                   [](bgs::algorithms::IBGS& s, uint64_t seed) { static_cast<T&>(s).setSeed(seed); }});
    }

private:
    static void add(const char* name, const SubtractorTraits& traits) {
        const bgs::algorithms::BGS_Register<T> registered{std::string(name)};
        recordTraits(name, typeid(T), traits);
    }
};

}  // namespace corvelle::motion
