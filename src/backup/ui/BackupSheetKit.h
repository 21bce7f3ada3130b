#pragma once

#include <QString>

#include <functional>

class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QObject;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces the backup windows share: their look (title, texts, buttons, the strength gauge) and the way they
// go through the window manager (sheets and alerts).
namespace BackupSheetKit {

[[nodiscard]] QString translated(const char* text);

[[nodiscard]] QLabel* titleLabel(const QString& text, QWidget* parent);
[[nodiscard]] QLabel* textLabel(const QString& text, const QString& objectName, QWidget* parent);
[[nodiscard]] QPushButton* button(const QString& text, const QString& objectName, QWidget* parent);
// The sheets' layouts: the whole sheet (its margins and spacing), a form of labelled fields, and the button row
// with Cancel before the action on the right.
[[nodiscard]] QVBoxLayout* sheetLayout(QWidget* sheet);
[[nodiscard]] QFormLayout* formLayout();
[[nodiscard]] QHBoxLayout* buttonRow(QPushButton* cancel, QPushButton* action);
// A bar of five steps for PasswordCheckerManager's rating.
[[nodiscard]] QProgressBar* strengthGauge(const QString& objectName, QWidget* parent);
// A sheet's progress bar, hidden until work runs.
[[nodiscard]] QProgressBar* progressBar(const QString& objectName, QWidget* parent);
// Shows the bar busy (no value yet) or at a value from 0 to 1.
void setProgress(QProgressBar* bar, double value);

// Makes the dialog a sheet that deletes itself when it closes and asks the window manager to show it over
// `parentWindow` (the main window when none). False, with the dialog deleted, when the window manager refused it
// (it said why).
bool showSheet(QDialog* sheet, QObject* parentWindow = nullptr);
// An alert with one "OK" button in the window; `done` runs when it is answered. `tell` warns, `inform` reports
// something that went well.
void tell(const QString& title, const QString& message, QObject* window, std::function<void()> done = {});
void inform(const QString& title, const QString& message, QObject* window, std::function<void()> done = {});
// An alert with "Continue" and "Cancel"; `onContinue` runs only on Continue.
void askToContinue(const QString& title, const QString& message, QObject* window, std::function<void()> onContinue);

} // namespace BackupSheetKit
