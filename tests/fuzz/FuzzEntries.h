#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The readers of outside input, each behind one entry point that takes raw bytes. libFuzzer drives them in the
// fuzzing build; the corpus replay test drives them over the checked-in inputs in every build.
namespace fuzzentries {

struct Target {
    const char* name; // also the name of its corpus folder
    void (*run)(const uint8_t* data, size_t size);
};

[[nodiscard]] const std::vector<Target>& targets();
// The readers of files handed over by other people and machines (FuzzEntriesOutside.cpp); part of targets().
[[nodiscard]] const std::vector<Target>& outsideReaderTargets();
[[nodiscard]] const Target* find(std::string_view name);

} // namespace fuzzentries
