#pragma once

#include "shell/preferences/PreferencesViewController.h"

#include "store/resources/LocalizationCellData.h"

#include <functional>

class QTableWidget;

// The pane of additional templates: one row per country group of the templates store (flag, country, number of
// templates), checked when its templates are offered. Checking or unchecking a row takes effect at once.
class LocalizationPreferencesViewController : public PreferencesViewController {
    Q_OBJECT
public:
    using GroupSource = std::function<QList<LocalizationCellData::Group>()>;

    // The groups of the templates store by default; tests and previews give their own.
    explicit LocalizationPreferencesViewController(GroupSource source = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString identifier() const override { return QStringLiteral("LocalizationPreferences"); }
    [[nodiscard]] QIcon toolbarItemImage() const override;
    [[nodiscard]] QString toolbarItemLabel() const override;

    [[nodiscard]] QTableWidget* countriesTableView() const { return table_; }
    [[nodiscard]] const QList<LocalizationCellData>& rows() const { return rows_; }
    // Reads the groups again and fills the table.
    void reloadData();

    // The country groups of the templates store, as they are now.
    [[nodiscard]] static QList<LocalizationCellData::Group> templateStoreGroups();

private:
    void rowToggled(int row, bool checked);

    GroupSource source_;
    QList<LocalizationCellData> rows_;
    QTableWidget* table_ = nullptr;
};
