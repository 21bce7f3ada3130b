#pragma once

#include "model/items/ItemInterationController.h"

#include <QList>
#include <QString>
#include <QStringList>

// One template the CSV import can turn rows into: the template item of the templates store and its title.
class TemplateHolder {
public:
    static inline const QString kWebAccountID = QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F");
    static inline const QString kCreditCardID = QStringLiteral("8835F353-40CE-4755-BB49-A52337454557");
    static inline const QString kGeneralPurposeID = QStringLiteral("29CC5472-41D8-4FD6-9EAE-1501E9BE4216");

    explicit TemplateHolder(ItemICPtr preview) : preview_(std::move(preview)) {}

    [[nodiscard]] const ItemICPtr& preview() const { return preview_; }
    // The fixed translated title of the three import templates; any other template's own title.
    [[nodiscard]] QString title() const;

    // The import templates available to the user, sorted by title.
    [[nodiscard]] static QList<TemplateHolder> importTemplates();

private:
    ItemICPtr preview_;
};
