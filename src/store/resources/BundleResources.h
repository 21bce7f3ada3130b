#pragma once

#include <QString>
#include <QStringList>

// The application's shipped resources: a directory laid out like resources/ of the source tree plus what the build
// generates (the configuration database, the rendered pictures, the icon font). It is found, in this order: the
// directory set with setResourceDirectory() (tests, tools), the environment variable QUIVERN_RESOURCES, then
// "resources" beside the executable, one level above it, and "../share/quivern/resources" (installed layout).
class BundleResources {
public:
    [[nodiscard]] static QString resourceDirectory();
    // An empty directory returns to the search above.
    static void setResourceDirectory(const QString& directory);

    // The file of that name at the top level of the resources or in a subdirectory of it; "" when there is none or
    // when the name or the subdirectory would leave the resource directory (names come from stored records).
    [[nodiscard]] static QString pathForResource(const QString& fileName, const QString& subdirectory = QString());

    // A picture by name, with or without its extension ("IconCategory_Box.png" and "IconCategory_Box" find the same
    // file); "" when none.
    [[nodiscard]] static QString pathForImageNamed(const QString& name);

    // The names of the files at the top level of a subdirectory ("" for the top level), sorted by name.
    [[nodiscard]] static QStringList filesInDirectory(const QString& subdirectory, const QStringList& nameFilters = {});

    // A name is a single path component without "..", separators or control characters.
    [[nodiscard]] static bool isSafeComponent(const QString& name);
};
