#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QPushButton;

// The second card of an item: its note, contact and web fields under three tabs. Fields are placed by their order:
// 90 and 91 on the note tab, 92 to 95 on the contact tab, 96 to 99 on the web tab.
class NoteAndMoreCardViewController : public QWidget {
    Q_OBJECT
public:
    static const QString kTabNote;
    static const QString kTabContact;
    static const QString kTabWeb;

    explicit NoteAndMoreCardViewController(QWidget* parent = nullptr);

    // Shows the named tab alone; another name changes nothing.
    void setTab(const QString& name);
    [[nodiscard]] QString selectedTab() const { return strTab_; }

    // The container of the tab a field of this order belongs to (the note tab for an order it does not know).
    [[nodiscard]] QWidget* containerForOrder(int order) const;
    // Where the value and label of a field of this order sit in its container.
    [[nodiscard]] static QRect valueFrameForOrder(int order, bool multiline);
    [[nodiscard]] static QRect labelFrameForOrder(int order);
    [[nodiscard]] QWidget* containerForTab(const QString& name) const;
    [[nodiscard]] QPushButton* buttonForTab(const QString& name) const;

private:
    QWidget* noteContainer_ = nullptr;
    QWidget* contactContainer_ = nullptr;
    QWidget* webContainer_ = nullptr;
    QPushButton* noteButton_ = nullptr;
    QPushButton* contactButton_ = nullptr;
    QPushButton* webButton_ = nullptr;
    QString strTab_;
};
