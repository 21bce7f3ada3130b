#include "shell/toolkit/RQScopeBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

RQScopeBar::RQScopeBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scopeBar"));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 2, 8, 2);
    row_->setSpacing(6);
}

void RQScopeBar::reloadData() {
    while (QLayoutItem* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!delegate_)
        return;
    const int groups = delegate_->numberOfGroupsInScopeBar(this);
    for (int group = 0; group < groups; ++group) {
        const QString label = delegate_->labelForGroup(this, group);
        if (!label.isEmpty()) {
            auto* title = new QLabel(label, this);
            title->setTextFormat(Qt::PlainText);
            row_->addWidget(title);
        }
        for (const QString& identifier : delegate_->itemIdentifiersForGroup(this, group)) {
            auto* button = new QToolButton(this);
            button->setObjectName(identifier);
            button->setText(delegate_->titleOfItem(this, identifier, group));
            button->setToolTip(delegate_->tooltipOfItem(this, identifier, group));
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            const bool action = delegate_->hasActionForItem(this, identifier, group);
            button->setEnabled(action);
            connect(button, &QToolButton::clicked, this, [this, identifier, group] {
                if (delegate_)
                    delegate_->selectedStateChanged(this, true, identifier, group);
            });
            row_->addWidget(button);
        }
    }
    row_->addStretch();
}

QList<QToolButton*> RQScopeBar::buttons() const {
    return findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}
