#pragma once

#include <QByteArray>

#include <vector>

namespace testsupport {

// Entry names that must refuse a whole archive. Our writer refuses them, so each is written as a harmless stand-in
// of the same length and patched in the archive's bytes afterwards.
struct HostileZipName {
    const char* label;
    QByteArray written;
    QByteArray patched;
    bool symlink; // the entry is made a symbolic link instead
};

inline std::vector<HostileZipName> hostileZipNames() {
    return {
        {"absolute path", "Xtmp/evil.txt", "/tmp/evil.txt", false},
        {"parent step", "XX/evil.txt", "../evil.txt", false},
        {"parent step inside", "ok/XX/XX/evil.txt", "ok/../../evil.txt", false},
        {"backslash parent step", "XXXevil.txt", "..\\evil.txt", false},
        {"drive letter", "XXevil.txt", "C:evil.txt", false},
        {"NUL in name", "evilXname.txt", QByteArray("evil\0name.txt", 13), false},
        {"symbolic link", "link", "link", true},
    };
}

// Patches the archive's bytes: the stand-in name becomes the hostile one and, for a link, the last entry of the
// central directory gets the Unix mode 0120777 instead of 0100644. False when the bytes are not as expected.
[[nodiscard]] inline bool patchHostileZipName(QByteArray& bytes, const HostileZipName& name) {
    if (!bytes.contains(name.written))
        return false;
    bytes.replace(name.written, name.patched);
    if (!name.symlink)
        return true;
    const QByteArray regular("\x00\x00\xa4\x81", 4);
    const qsizetype last = bytes.lastIndexOf(regular);
    if (last < 0)
        return false;
    bytes.replace(last, 4, QByteArray("\x00\x00\xff\xa1", 4));
    return true;
}

} // namespace testsupport
