#pragma once

#include "platform/NotificationCenter.h"

#include <QWidget>

class AttributedText;
class QLabel;

// The header of an outline section: its title (a glyph, two blanks and the name) and, at the right, a small
// activity indicator that runs while synchronisation moves files. A header that may not show activity (the
// saved-search section) keeps its indicator hidden whatever it is told.
class NSTableCellViewHeader : public QWidget {
    Q_OBJECT
public:
    explicit NSTableCellViewHeader(QWidget* parent = nullptr);
    ~NSTableCellViewHeader() override;

    [[nodiscard]] QLabel* titleWithIcon() const { return titleWithIcon_; }
    void setTitle(const AttributedText& title);
    [[nodiscard]] QWidget* activityView() const { return activityView_; }
    [[nodiscard]] bool isActivityAnimating() const;

    void setActivityCouldBeShown(bool could) { activityCouldBeShown_ = could; }
    [[nodiscard]] bool activityCouldBeShown() const { return activityCouldBeShown_; }
    void showIndicator();
    void hideIndicator();
    // Follows "NotificationShowMacNetworkIndicator" and "NotificationHideMacNetworkIndicator" from now on (a second
    // call replaces the first registration); the registration ends with the header.
    void observeNetworkIndicator();

private:
    QLabel* titleWithIcon_ = nullptr;
    QWidget* activityView_ = nullptr;
    bool activityCouldBeShown_ = false;
    NotificationObserver showObserver_;
    NotificationObserver hideObserver_;
};
