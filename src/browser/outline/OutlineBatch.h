#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CategoryInteractionController;
class ItemInterationController;
class QMimeData;
class QWidget;

// Batch work started from the category outline: once no alert or sheet dims the main window any more, a waiting
// sheet is shown and the application is marked busy; the work starts after `pauseMs` and ends with finish(),
// which lowers the busy flag and closes that waiting sheet only, whatever else may be up by then.
class OutlineBatch : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(OutlineBatch* batch)>;

    // The batch owns itself and is deleted after finish().
    static OutlineBatch* start(QWidget* window, int pauseMs, Work work);

    [[nodiscard]] QObject* waitingSheet() const { return sheet_; }
    void finish();

private:
    OutlineBatch(QWidget* window, int pauseMs, Work work);
    void run();

    QPointer<QWidget> window_;
    int pauseMs_ = 0;
    Work work_;
    QPointer<QObject> sheet_;
    bool finished_ = false;
};

// What was copied or dragged, resolved only in the stores the user sees in this session: nothing of the decoy
// safe's stores while the real safe is open (or the reverse), of stores not open, or of categories that are
// locked behind their own passcode.
namespace OutlinePasteboard {
[[nodiscard]] QList<std::shared_ptr<CategoryInteractionController>> categories(const QMimeData* mimeData);
[[nodiscard]] QList<std::shared_ptr<ItemInterationController>> items(const QMimeData* mimeData);
// The dropped or pasted files that are files of this computer.
[[nodiscard]] QStringList localFiles(const QMimeData* mimeData);
[[nodiscard]] bool hasCategories(const QMimeData* mimeData);
[[nodiscard]] bool hasItems(const QMimeData* mimeData);
[[nodiscard]] bool hasFiles(const QMimeData* mimeData);
} // namespace OutlinePasteboard
