/*
 * Builds a plain window, 1100 by 700 at first and at least 800 by 520, showing the program's name
 * centred at twice the label's default point size.
 */
#include "app/MainWindow.h"

#include <QLabel>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("quiVern"));
    setMinimumSize(800, 520);
    resize(1100, 700);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* label = new QLabel(tr("quiVern"), central);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 2.0);
    label->setFont(font);
    layout->addWidget(label);
    setCentralWidget(central);
}
