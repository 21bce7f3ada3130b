#pragma once

#include <QString>
#include <QStringList>

// Type identifiers of files, from our own table of file-name extensions: each identifier has parents, and an
// identifier conforms to itself and to every ancestor ("public.plain-text" conforms to "public.text" and
// "public.data"). Families of document kinds are lists of identifiers (see FileInformation).
class FileTypes {
public:
    // The identifier of an extension, without regard to letter case; "public.data" for an extension the table
    // does not know (it conforms to no family).
    [[nodiscard]] static QString preferredIdentifierForExtension(const QString& extension);
    [[nodiscard]] static bool conformsTo(const QString& identifier, const QString& parent);
    // The direct parents of an identifier (none for an unknown one).
    [[nodiscard]] static QStringList parentsOf(const QString& identifier);

    static inline const QString unknownIdentifier = QStringLiteral("public.data");
    static inline const QString pdfIdentifier = QStringLiteral("com.adobe.pdf");
};
