#include "motion/subtractor_registry.h"

#include <map>
#include <typeindex>

namespace corvelle::motion {

namespace {

// Written during static initialisation only (the registrations), read afterwards without a lock,
// as the registry itself is.
struct TraitsTable {
    std::map<std::string, SubtractorTraits> byName;
    std::map<std::type_index, SubtractorTraits> byType;
};

TraitsTable& table() {
    static TraitsTable traits;
    return traits;
}

}  // namespace

void recordTraits(const std::string& name, const std::type_info& type, const SubtractorTraits& traits) {
    table().byName[name] = traits;
    table().byType[std::type_index(type)] = traits;
}

const SubtractorTraits* traitsOf(const std::string& name) {
    const auto found = table().byName.find(name);
    return found == table().byName.end() ? nullptr : &found->second;
}

const SubtractorTraits* traitsOf(const bgs::algorithms::IBGS& subtractor) {
    const auto found = table().byType.find(std::type_index(typeid(subtractor)));
    return found == table().byType.end() ? nullptr : &found->second;
}

}  // namespace corvelle::motion
