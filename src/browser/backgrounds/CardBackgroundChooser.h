#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <functional>

class CardBackgroundItem;
class QScrollArea;

// The popover content in which the background picture of an item's card is chosen from the catalogue. It opens on
// the item's current background, selected and scrolled into view without reporting it; every later choice is
// handed to the change handler with the background's file name.
class CardBackgroundChooser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;

    // `entries` defaults to the whole catalogue, section by section.
    explicit CardBackgroundChooser(const QString& initialFileImage, QWidget* parent = nullptr);
    CardBackgroundChooser(const QString& initialFileImage, const QVariantList& entries, QWidget* parent = nullptr);
    ~CardBackgroundChooser() override;

    void setChangeHandler(std::function<void(const QString& fileName)> handler) { handler_ = std::move(handler); }

    [[nodiscard]] const QList<CardBackgroundItem*>& items() const { return items_; }
    [[nodiscard]] CardBackgroundItem* selectedItem() const;
    [[nodiscard]] QScrollArea* backgroundScrollView() const { return scrollArea_; }
    // Selects the entry and reports it, as a click does.
    void choose(CardBackgroundItem* item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void select(CardBackgroundItem* item);

    std::function<void(const QString&)> handler_;
    QScrollArea* scrollArea_ = nullptr;
    QList<CardBackgroundItem*> items_;
};
