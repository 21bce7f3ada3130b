#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Document kind of an item. No file name maps to kind 0 (standard card) or kind 8 (sharing file).
class DocumentType {
public:
    enum Kind : std::int32_t {
        StandardCard = 0,
        Image = 1,
        ScanImage = 2,
        ScanDoubleImage = 3,
        PDF = 4,
        Video = 5,
        Other = 6,
        Backup = 7,
        Sharing = 8,
        NotSupported = 9,
    };

    // Any number is kept as it is; numbers outside 0 to 9 have the standard card's key and no labels.
    [[nodiscard]] static DocumentType documentOfType(std::int32_t kind) { return DocumentType(kind); }

    [[nodiscard]] std::int32_t myDocType() const { return myDocType_; }
    void setMyDocType(std::int32_t kind) { myDocType_ = kind; }
    [[nodiscard]] std::int32_t docType() const { return myDocType_; }
    [[nodiscard]] std::int32_t orderKey() const { return myDocType_; }

    [[nodiscard]] bool isBackup() const { return myDocType_ == Backup; }
    [[nodiscard]] bool isSharing() const { return myDocType_ == Sharing; }
    [[nodiscard]] bool isNotSupported() const { return myDocType_ == NotSupported; }

    // "DocumentTypeStandardCard", "DocumentTypeImage", ...
    [[nodiscard]] QString key() const;
    // The translated labels ("picture" / "pictures"); empty outside 0 to 9.
    [[nodiscard]] QString localizedSingularDescription() const;
    [[nodiscard]] QString localizedPluralDescription() const;

    // Entry names in `directory` whose kind, per FileInformation::documentType, equals this one. A failed listing
    // is reported under the context "DocumentType".
    [[nodiscard]] QStringList documentOfTypeAtPath(const QString& directory) const;

    friend bool operator==(const DocumentType&, const DocumentType&) = default;

private:
    explicit DocumentType(std::int32_t kind) : myDocType_(kind) {}
    std::int32_t myDocType_;
};
