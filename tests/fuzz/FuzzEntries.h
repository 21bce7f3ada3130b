#pragma once

#include <QString>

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
// Writes the input as the file `name` below the folder (its own folders made), for the readers that take a path.
QString writeInputFile(const QString& folder, const uint8_t* data, size_t size, const QString& name);

} // namespace fuzzentries
