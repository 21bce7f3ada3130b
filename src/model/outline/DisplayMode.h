#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// A presentation of a category's items (cards, list or full screen) with its sort order and optional grouping,
// both taken from item-controller properties. `uniqueID` is the mode's English title.
class DisplayMode {
public:
    enum Type { Cards = 0, List = 1, FullScreen = 2 };

    struct SortDescriptor {
        QString key;
        bool ascending = true;
        bool caseInsensitive = false;
        friend bool operator==(const SortDescriptor&, const SortDescriptor&) = default;
    };

    DisplayMode() = default;
    virtual ~DisplayMode() = default;

    [[nodiscard]] static std::shared_ptr<DisplayMode> displayModeWithTitle(const QString& title,
                                                                           const QString& iconName, int type);
    // Sets `uniqueID` to the English title, `displayModeTitle` to its translation, the icon and the type.
    void setTitle(const QString& title, const QString& iconName, int type);

    [[nodiscard]] QString uniqueID() const { return uniqueID_; }
    [[nodiscard]] QString displayModeTitle() const { return displayModeTitle_; }
    [[nodiscard]] QString displayModeDescription() const { return displayModeDescription_; }
    // Translated through the main string table.
    void setDisplayModeDescription(const QString& description);
    [[nodiscard]] QString iconName() const { return iconName_; }
    [[nodiscard]] QImage icon() const;
    [[nodiscard]] int type() const { return type_; }

    // Ascending by "title" when none was set.
    [[nodiscard]] SortDescriptor sortingDescriptor() const;
    void setSortingDescriptor(const SortDescriptor& descriptor) { sortingDescriptor_ = descriptor; }
    // The sorting descriptor when none was set.
    [[nodiscard]] SortDescriptor sortingFavoriteDescriptor() const;
    void setSortingFavoriteDescriptor(const SortDescriptor& descriptor) { sortingFavoriteDescriptor_ = descriptor; }
    // Empty when the list is not grouped.
    [[nodiscard]] QString groupingKey() const { return groupingKey_; }
    void setGroupingKey(const QString& key) { groupingKey_ = key; }

    // Equal modes have equal identifiers.
    [[nodiscard]] bool isEqual(const DisplayMode& other) const { return uniqueID_ == other.uniqueID_; }

private:
    QString uniqueID_;
    QString displayModeTitle_;
    QString displayModeDescription_;
    QString iconName_;
    int type_ = Cards;
    std::optional<SortDescriptor> sortingDescriptor_;
    std::optional<SortDescriptor> sortingFavoriteDescriptor_;
    QString groupingKey_;
};

using DisplayModePtr = std::shared_ptr<DisplayMode>;
