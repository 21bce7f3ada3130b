#pragma once

// The settings helpers that UserDefaults itself does not offer (reads with a default are UserDefaults' own).
class UserDefaultsUtil {
public:
    // Removes every setting of the application, so every reader falls back to its default. Answers whether all
    // could be removed.
    static bool resetDefaultValue();
};
