/*
 * Supplies the widgets and window calls shared by the backup sheets and the preferences pane. The
 * builders return objects that the caller places and may adjust further, while layouts made
 * without a parent wait to be added to one. Sheets and alerts go through the one shared
 * WindowManager.
 */
#include "backup/ui/BackupSheetKit.h"

#include "shell/logic/WindowManager.h"
#include "store/resources/LocaleManager.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace BackupSheetKit {

// The literal is decoded as UTF-8 because texts such as "Password…" hold characters outside ASCII.
// The decoded English text is what gets looked up.
QString translated(const char* text) {
    return LocaleManager::translate(QString::fromUtf8(text));
}

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* label = textLabel(text, QStringLiteral("titleField"), parent);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 3);
    label->setFont(bold);
    return label;
}

QLabel* textLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Labels often show file paths; as plain text, characters such as "<" or "&" in a name appear
    // as they are and are not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QPushButton* button(const QString& text, const QString& objectName, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    result->setObjectName(objectName);
    result->setMinimumWidth(100);
    // Inside a QDialog push buttons are auto-default unless told otherwise, and Enter could then
    // press whichever has the focus. A sheet names its Enter button itself with setDefault.
    result->setAutoDefault(false);
    return result;
}

QVBoxLayout* sheetLayout(QWidget* sheet) {
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(26, 22, 26, 18);
    layout->setSpacing(14);
    return layout;
}

QFormLayout* formLayout() {
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    return form;
}

QHBoxLayout* buttonRow(QPushButton* cancel, QPushButton* action) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(action);
    return row;
}

QProgressBar* strengthGauge(const QString& objectName, QWidget* parent) {
    auto* gauge = new QProgressBar(parent);
    gauge->setObjectName(objectName);
    gauge->setRange(0, 5);
    gauge->setValue(0);
    gauge->setTextVisible(false);
    gauge->setFixedHeight(8);
    return gauge;
}

QProgressBar* progressBar(const QString& objectName, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(10);
    bar->setVisible(false);
    return bar;
}

void setProgress(QProgressBar* bar, double value) {
    bar->setVisible(true);
    if (value <= 0) {
        bar->setRange(0, 0); // busy until the first step is reported
        return;
    }
    // Needed on each call, since a busy phase leaves the range at 0 to 0 and the value would have
    // nowhere to go.
    bar->setRange(0, 1000);
    bar->setValue(int(qBound(0.0, value, 1.0) * 1000));
}

// Takes over the dialog in either case: it is deleted on closing, or right here when refused.
// After false the caller's pointer dangles and must not be used.
bool showSheet(QDialog* sheet, QObject* parentWindow) {
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    WindowManager& manager = WindowManager::sharedInstance();
    const bool shown = parentWindow ? manager.displaySheet(sheet, parentWindow) : manager.displaySheet(sheet);
    if (!shown)
        delete sheet;
    return shown;
}

namespace {
// The callback is moved into the button, and an empty one is allowed, as tell and inform default
// to it.
void alert(const QString& title, const QString& message, QObject* window, std::function<void()> done, int style) {
    WindowManager::sharedInstance().displayInformation(title, message, AlertButton{translated("OK"), std::move(done)},
                                                       std::nullopt, style, window);
}
} // namespace

void tell(const QString& title, const QString& message, QObject* window, std::function<void()> done) {
    alert(title, message, window, std::move(done), WindowManager::Warning);
}

void inform(const QString& title, const QString& message, QObject* window, std::function<void()> done) {
    alert(title, message, window, std::move(done), WindowManager::Informational);
}

// Cancel carries an empty callback, so a caller gets no word of a refusal and should have nothing
// pending that needs undoing.
void askToContinue(const QString& title, const QString& message, QObject* window, std::function<void()> onContinue) {
    WindowManager::sharedInstance().displayInformation(
        title, message, AlertButton{translated("Continue"), std::move(onContinue)},
        AlertButton{translated("Cancel"), {}}, WindowManager::Warning, window);
}

} // namespace BackupSheetKit
