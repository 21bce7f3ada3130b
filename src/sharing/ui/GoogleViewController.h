#pragma once

#include "shell/services/PictureSearchServices.h"

#include <QWidget>

#include <memory>

class GoogleThumbnail;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The picture picker shown in a popover from a card's picture field: a search text (the item's title to begin
// with), a grid of the first results with their thumbnails, and the local file choice. A picture double-clicked
// or chosen with "Use Picture" is read at full size and handed to the field. Without a search service in the
// settings it says so and offers only the file choice.
class GoogleViewController : public QWidget {
    Q_OBJECT
public:
    GoogleViewController(const QString& searchText, PictureSearchServices::Chosen chosen, QWidget* parent = nullptr);
    ~GoogleViewController() override;

    [[nodiscard]] QLineEdit* searchField() const { return search_; }
    [[nodiscard]] QListWidget* results() const { return results_; }
    [[nodiscard]] QLabel* statusLabel() const { return status_; }
    [[nodiscard]] QPushButton* chooseFileButton() const { return chooseFile_; }
    [[nodiscard]] QPushButton* useButton() const { return use_; }

    void startSearch();
    // Adds one result (the search's pages do it; tests too).
    void addResult(const GoogleThumbnail& result);
    void useSelected();
    // A picture file of this computer.
    void useFile(const QString& path);

private:
    void setStatus(const QString& text);

    PictureSearchServices::Chosen chosen_;
    QLineEdit* search_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QListWidget* results_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    QPushButton* use_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int generation_ = 0;
};

// The picture search the sharing subsystem installs for the cards.
class PictureSearchInstaller : public PictureSearchServices {
public:
    static void install();
    [[nodiscard]] bool isAvailable() const override { return true; }
    // "<title> icon" (GoogleUtil::googleCriteriaWithTitle).
    [[nodiscard]] QString searchTextForTitle(const QString& title) const override;
    [[nodiscard]] QWidget* makePictureSearch(const QString& searchText, Chosen chosen) override;
};
