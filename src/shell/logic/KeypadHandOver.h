#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Clock;

// The timing rule between a keypad and its owner: a finished entry is handed over as one string 0.1 s after it
// was accepted, on the main event loop; entries that arrive meanwhile, or that the owner does not accept now, are
// dropped. The keypad never keeps, checks or logs an entry.
class KeypadHandOver : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 100;

    explicit KeypadHandOver(QObject* parent = nullptr);
    ~KeypadHandOver() override;

    // Whether the owner takes an entry now (for example not while a wizard slides); taken when not set.
    void setShouldAccept(std::function<bool()> shouldAccept) { shouldAccept_ = std::move(shouldAccept); }
    void setClock(std::shared_ptr<Clock> clock);

    // Answers whether the entry was accepted for hand-over.
    bool offer(const QString& entry);
    [[nodiscard]] bool isHandingOver() const { return handingOver_; }

signals:
    void handedOver(const QString& entry);

private:
    std::function<bool()> shouldAccept_;
    std::shared_ptr<Clock> clock_;
    bool handingOver_ = false;
};
