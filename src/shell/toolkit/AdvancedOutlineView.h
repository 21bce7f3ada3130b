#pragma once

#include <QTreeView>

class AdvancedOutlineView;
class QKeyEvent;

// What an outline hands over: the delete, copy and paste commands and the right-arrow key. Every operation is
// optional; the defaults do nothing (and allow no delete).
class AdvancedOutlineViewDelegate {
public:
    virtual ~AdvancedOutlineViewDelegate() = default;

    // The user asked to delete (only while shouldDelete() answers true).
    virtual void advancedOutlineViewDidUserDelete(AdvancedOutlineView* outline) { (void)outline; }
    // The right-arrow key: answer true when the key was taken, and the outline does nothing else with it.
    virtual bool advancedOutlineViewDidUserDeleteRightKeyPressed(QKeyEvent* event) {
        (void)event;
        return false;
    }
    // Whether deleting is possible now.
    virtual bool shouldDelete() { return false; }
    virtual void copy(QObject* sender) { (void)sender; }
    virtual void paste(QObject* sender) { (void)sender; }
};

// Tree view whose editing keys belong to its owner: Delete/Backspace, copy, paste and Right go to the delegate.
// Deleting is asked for only when the delegate allows it; a Right key the delegate takes does nothing else.
class AdvancedOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit AdvancedOutlineView(QWidget* parent = nullptr);

    void setAdvancedDelegate(AdvancedOutlineViewDelegate* delegate) { advancedDelegate_ = delegate; }
    [[nodiscard]] AdvancedOutlineViewDelegate* advancedDelegate() const { return advancedDelegate_; }

    // Whether a Delete command aimed at the outline is enabled now.
    [[nodiscard]] bool canDelete() const;

public slots:
    void deleteSelection();
    void copy();
    void paste();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AdvancedOutlineViewDelegate* advancedDelegate_ = nullptr;
};
