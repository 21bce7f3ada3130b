/*
 * Shows country groups of templates as a table with a check box per row. A replaceable source
 * function delivers the groups, reloadData turns them into cell data and then into table items,
 * and a click on a check box travels back through itemChanged to rowToggled, which updates the
 * cell data. Table rows and the rows_ list share the same index, so both have to be refilled
 * together and kept in the same order. Signals are blocked during filling to keep that return path
 * for changes made afterwards.
 */
#include "shell/preferences/LocalizationPreferencesViewController.h"

#include "shell/translation/ViewTranslation.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "store/records/ManagedObject.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

// An empty source is replaced by the templates store, so source_ can be called without a check.
// The function is tested before it is moved from.
LocalizationPreferencesViewController::LocalizationPreferencesViewController(GroupSource source, QWidget* parent)
    : PreferencesViewController(parent), source_(source ? std::move(source) : GroupSource(&templateStoreGroups)) {
    setObjectName(QStringLiteral("LocalizationPreferencesViewController"));
    auto* intro = new QLabel(QStringLiteral("Besides the templates for everyone and those of your country, you can "
                                            "offer the templates made for other countries."),
                             this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName(QStringLiteral("countriesTableView"));
    table_->setHorizontalHeaderLabels(
        {LocaleManager::translate(QStringLiteral("Country")), LocaleManager::translate(QStringLiteral("Templates"))});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setIconSize(QSize(24, 16));
    // The signal covers changes to an item's text or icon as well as its check mark. Column 0
    // holds the check box, and rowToggled drops calls where the state did not change.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0)
            rowToggled(item->row(), item->checkState() == Qt::Checked);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(intro);
    layout->addWidget(table_, 1);
    // The table has no rows yet while the pane is translated; the country names and counts come in
    // with reloadData.
    ViewTranslation::translateView(this);
    reloadData();
}

QList<LocalizationCellData::Group> LocalizationPreferencesViewController::templateStoreGroups() {
    QList<LocalizationCellData::Group> groups;
    // The controller lives just for this call, so the groups take the identifier, name and count
    // out of it as values.
    const SectionCategoryInteractionController section(SectionCategoryInteractionController::CatSectionConfigDB);
    for (const auto& category : section.categorieICs()) {
        // Entries without a category or without its stored record are left out, since the name is
        // read from that record. A missing identifier does not exclude a category; it becomes an
        // empty string.
        if (!category || !category->coreDataCategory())
            continue;
        groups.append({category->catID().value_or(QString()),
                       category->coreDataCategory()->stringValue(QStringLiteral("NAME")), int(category->itemCount())});
    }
    return groups;
}

void LocalizationPreferencesViewController::reloadData() {
    rows_ = LocalizationCellData::allLocalizationCellDatas(source_());
    // Setting up items would otherwise emit itemChanged and reach rowToggled as if the user had
    // clicked. The blocker lifts itself when the method returns.
    const QSignalBlocker block(table_);
    table_->setRowCount(int(rows_.size()));
    for (int row = 0; row < rows_.size(); ++row) {
        const LocalizationCellData& data = rows_.at(row);
        auto* country = new QTableWidgetItem(data.countryName());
        country->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        country->setCheckState(data.checked() ? Qt::Checked : Qt::Unchecked);
        QString flag = data.countryIcon();
        // Four characters cover a dot and a three-letter extension: "abc.png" becomes "abc". When
        // no picture is found the row simply has no icon.
        flag.chop(4); // pictures are looked up without their extension
        if (const QString path = BundleResources::pathForImageNamed(flag); !path.isEmpty())
            country->setIcon(QIcon(path));
        auto* count = new QTableWidgetItem(data.templatesCount());
        count->setFlags(Qt::ItemIsEnabled);
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The table takes ownership of the items and deletes those they replace, so reloading
        // needs no cleanup of its own.
        table_->setItem(row, 0, country);
        table_->setItem(row, 1, count);
    }
    table_->setCurrentCell(-1, -1);
}

// Ignores a row outside the list and a state the data already has, so setChecked runs for real
// changes alone.
void LocalizationPreferencesViewController::rowToggled(int row, bool checked) {
    if (row < 0 || row >= rows_.size() || rows_.at(row).checked() == checked)
        return;
    rows_[row].setChecked(checked);
}

QIcon LocalizationPreferencesViewController::toolbarItemImage() const {
    return iconNamed(QStringLiteral("Icon_Localization"));
}

QString LocalizationPreferencesViewController::toolbarItemLabel() const {
    // The table's key carries an old misspelling; untranslated, the label is spelt right.
    const QString key = QStringLiteral("Additionnal Templates");
    const QString label = LocaleManager::translate(key);
    // Getting the key back is taken to mean that there is no translation.
    return label == key ? QStringLiteral("Additional Templates") : label;
}
