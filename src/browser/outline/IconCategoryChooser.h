#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class IconCategoryItem;
class QScrollArea;

// Told of the icon the user picked in the chooser.
class IconCategoryChooserDelegate {
public:
    virtual ~IconCategoryChooserDelegate() = default;
    virtual void changeIconTo(const QString& iconFileName) = 0;
};

// The popover grid in which a category's icon is picked. It opens on the category's icon, selected and scrolled
// into view without telling the delegate; each click on an icon is handed to the delegate at once.
class IconCategoryChooser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 6;

    // `icons` defaults to every category icon of the application's pictures.
    explicit IconCategoryChooser(QWidget* parent = nullptr);
    IconCategoryChooser(const QStringList& icons, QWidget* parent);
    ~IconCategoryChooser() override;

    void setDelegate(IconCategoryChooserDelegate* delegate) { delegate_ = delegate; }
    // The icon shown selected when the grid opens; nothing is selected when no icon has that name.
    void setInitialFileImage(const QString& fileName);

    [[nodiscard]] const QList<IconCategoryItem*>& items() const { return items_; }
    [[nodiscard]] IconCategoryItem* selectedItem() const;
    [[nodiscard]] QScrollArea* collectionView() const { return scrollArea_; }
    // Selects the icon and tells the delegate, as a click does.
    void choose(IconCategoryItem* item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void select(IconCategoryItem* item);

    IconCategoryChooserDelegate* delegate_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QList<IconCategoryItem*> items_;
};
