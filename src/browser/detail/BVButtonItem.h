#pragma once

#include <QIcon>
#include <QString>

#include <functional>

// The model of one button of a field's hover box: its label (translated when set), an optional picture and what a
// click does.
class BVButtonItem {
public:
    using Action = std::function<void()>;

    [[nodiscard]] static BVButtonItem item() { return {}; }
    [[nodiscard]] static BVButtonItem itemWithLabel(const QString& label);
    [[nodiscard]] static BVButtonItem itemWithTitle(const QString& title, Action action);
    [[nodiscard]] static BVButtonItem itemWithImage(const QIcon& image, Action action);

    [[nodiscard]] const QString& label() const { return label_; }
    // Stores the main string table's translation of `label` (the text itself when there is none).
    void setLabel(const QString& label);
    [[nodiscard]] const QIcon& image() const { return image_; }
    void setImage(const QIcon& image) { image_ = image; }
    [[nodiscard]] const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }

private:
    QString label_;
    QIcon image_;
    Action action_;
};
