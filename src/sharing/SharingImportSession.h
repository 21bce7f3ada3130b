#pragma once

#include "model/categories/CategoryInteractionController.h"
#include "platform/NotificationCenter.h"
#include "sharing/SharingKeyEntry.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <vector>

// What the import sheet does without its widgets: it checks that the pending share can still be read, takes the
// six-digit key (typed, pasted or carried by the link), runs the import through SharingItems, and offers the
// categories that may receive the items. Every way out clears the pending import and the files waiting for it.
// Main thread.
class SharingImportSession : public QObject {
    Q_OBJECT
public:
    // Importing and Saving are busy: the share is downloaded and opened, then its items are moved into the safe.
    // The category choice waits for the user without holding anything up: leaving it gives the items up.
    enum class Step { Loading, FetchFailed, Gone, EnterKey, Importing, ChooseCategory, Saving, Finished };

    explicit SharingImportSession(QObject* parent = nullptr);
    ~SharingImportSession() override;

    // Looks the pending share up (again, after a failed fetch).
    void start();
    [[nodiscard]] Step step() const { return step_; }
    [[nodiscard]] bool isBusy() const { return step_ == Step::Importing || step_ == Step::Saving; }
    [[nodiscard]] QString errorText() const { return error_; }
    // "<sender> shared securely some information with you." and, when the key is told separately, how.
    [[nodiscard]] QString titleText() const { return title_; }
    [[nodiscard]] QString securityText() const { return security_; }
    // Set after a wrong key: what the server said of the tries left (empty when it said nothing).
    [[nodiscard]] QString wrongKeyText() const { return wrongKey_; }

    [[nodiscard]] SharingKeyEntry& keyEntry() { return entry_; }
    // True when the link carried a full key: the sheet starts the import on its own a moment later.
    [[nodiscard]] bool keyFromLink() const { return keyFromLink_; }
    // Runs the import with the six digits; nothing when the key is not complete.
    void import();
    // The share's record as the look-up answered it: the key entry when its package is still there.
    void showShare(const QJsonObject& record);
    // The server refused the key; `triesLeft` is what it said of the tries left (-1: nothing).
    void keyRefused(int triesLeft);
    // The share was opened into the import store: the category that receives its items is asked for.
    void restored();

    [[nodiscard]] const QList<CatICPtr>& categories() const { return categories_; }
    // The category chosen last time, else the first one; -1 when none is offered.
    [[nodiscard]] int defaultCategoryIndex() const;
    void categorySelected(int index);
    // Moves the items into the category at `index`; ends with saved() once they are all there, else with failed()
    // after the insertion's own message.
    void save(int index);
    // Gives up (not while busy): the import store is closed, the restored items never reach the safe, the pending
    // import is gone; the share itself stays importable from its link.
    void cancel();

signals:
    void changed();
    void progressChanged(double fraction);
    // The key did not open the share; the sheet says so and the entry starts again.
    void wrongKey(const QString& message);
    // The import road ended in its own alert (already shown); the sheet closes.
    void failed();
    // The items are saved in the chosen category.
    void saved();

private:
    void setStep(Step step);
    void observe();
    void finish();
    void refreshCategories();

    Step step_ = Step::Loading;
    QString error_;
    QString title_;
    QString security_;
    QString wrongKey_;
    SharingKeyEntry entry_;
    bool keyFromLink_ = false;
    QList<CatICPtr> categories_;
    std::vector<NotificationObserver> observers_;
    int lookup_ = 0;
};
