#include "shell/services/BrowserServices.h"

#include "shell/toolkit/TextureView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget* placeholder(QWidget* parent, const QString& name, const QString& text, const QColor& background) {
    auto* pane = new TextureView(parent);
    pane->setObjectName(name);
    pane->setBackground(background);
    auto* label = new QLabel(text, pane);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(label);
    return pane;
}

} // namespace

QWidget* BrowserServices::makeCategoryOutline(QWidget* parent) {
    return placeholder(parent, QStringLiteral("categoryOutline"), QStringLiteral("Categories"), QColor(232, 236, 241));
}

QWidget* BrowserServices::makeItemList(QWidget* parent) {
    return placeholder(parent, QStringLiteral("itemList"), QStringLiteral("Items"), QColor(250, 250, 250));
}
