#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

// A bar of buttons in groups, each group with an optional label; a click reports the button to the data source.
// The data source is asked again at every reloadData().
class RQScopeBar : public QWidget {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        [[nodiscard]] virtual int numberOfGroupsInScopeBar(RQScopeBar* bar) = 0;
        [[nodiscard]] virtual QStringList itemIdentifiersForGroup(RQScopeBar* bar, int group) = 0;
        [[nodiscard]] virtual QString labelForGroup(RQScopeBar* bar, int group) = 0;
        [[nodiscard]] virtual QString titleOfItem(RQScopeBar* bar, const QString& identifier, int group) = 0;
        [[nodiscard]] virtual QString tooltipOfItem(RQScopeBar* bar, const QString& identifier, int group) = 0;
        [[nodiscard]] virtual bool hasActionForItem(RQScopeBar* bar, const QString& identifier, int group) = 0;
        virtual void selectedStateChanged(RQScopeBar* bar, bool selected, const QString& identifier, int group) = 0;
    };

    explicit RQScopeBar(QWidget* parent = nullptr);

    void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    // Rebuilds every group; nothing is selected afterwards, so no button's action runs on a reload.
    void reloadData();
    [[nodiscard]] QList<QToolButton*> buttons() const;

private:
    Delegate* delegate_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};
