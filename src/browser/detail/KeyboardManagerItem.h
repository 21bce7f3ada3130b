#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Links the ends of the detail panel's cards for the tab key: the title leads into the main card, the main card's
// last field into the note card, and the contact and web tabs of the note card loop on themselves. Within a card
// the fields keep their own order. Every end can be reported in any order and at any time: each setter relinks
// everything from the ends known now. A link whose target is not known yet stops the tab key at its source.
//
// The links are kept here and applied by watching the tab keys of the linked views (Shift+Tab follows a link
// backwards), since a window has one tab ring and no way to stop it or loop inside a part of it.
class KeyboardManagerItem : public QObject {
    Q_OBJECT
public:
    explicit KeyboardManagerItem(QObject* parent = nullptr);

    void setTitleResponder(QWidget* view);
    void setFirstMainCardResponder(QWidget* view);
    void setLastMainCardResponder(QWidget* view);
    void setFirstNoteCardResponder(QWidget* view);
    void setLastNoteCardResponder(QWidget* view);
    void setFirstContactCardResponder(QWidget* view);
    void setLastContactCardResponder(QWidget* view);
    void setFirstWebCardResponder(QWidget* view);
    void setLastWebCardResponder(QWidget* view);
    // Takes effect at the next relinking.
    void setCyclingMode(bool cycling) { cyclingMode_ = cycling; }

    [[nodiscard]] QWidget* titleResponder() const { return title_; }
    [[nodiscard]] QWidget* firstMainCardResponder() const { return firstMain_; }
    [[nodiscard]] QWidget* lastMainCardResponder() const { return lastMain_; }
    [[nodiscard]] QWidget* firstNoteCardResponder() const { return firstNote_; }
    [[nodiscard]] QWidget* lastNoteCardResponder() const { return lastNote_; }
    [[nodiscard]] QWidget* firstContactCardResponder() const { return firstContact_; }
    [[nodiscard]] QWidget* lastContactCardResponder() const { return lastContact_; }
    [[nodiscard]] QWidget* firstWebCardResponder() const { return firstWeb_; }
    [[nodiscard]] QWidget* lastWebCardResponder() const { return lastWeb_; }
    [[nodiscard]] bool cyclingMode() const { return cyclingMode_; }

    void refreshLinkage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEnd(QPointer<QWidget>& end, QWidget* view);
    void link(QWidget* from, QWidget* to);
    void watch(QWidget* view);

    QPointer<QWidget> title_;
    QPointer<QWidget> firstMain_;
    QPointer<QWidget> lastMain_;
    QPointer<QWidget> firstNote_;
    QPointer<QWidget> lastNote_;
    QPointer<QWidget> firstContact_;
    QPointer<QWidget> lastContact_;
    QPointer<QWidget> firstWeb_;
    QPointer<QWidget> lastWeb_;
    bool cyclingMode_ = false;
    // Source view -> where Tab leads (a null target: Tab stops there).
    QHash<const QObject*, QPointer<QWidget>> next_;
    // Target view -> where Shift+Tab leads back.
    QHash<const QObject*, QPointer<QWidget>> previous_;
    QList<QPointer<QWidget>> watched_;
};
