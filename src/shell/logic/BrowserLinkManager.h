#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Hands an address to the desktop's browser. With the copy setting on, the password (or the login, as chosen)
// goes to the clipboard guard just before, ready to paste on the page. Whoever built the address, it is checked
// here once more: anything but http, https or ftp is refused.
class BrowserLinkManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool isCopyOptionActivated READ isCopyOptionActivated WRITE setIsCopyOptionActivated NOTIFY settingsChanged)
    Q_PROPERTY(int copyOptionOnURLOpeningIndex READ copyOptionOnURLOpeningIndex WRITE setCopyOptionOnURLOpeningIndex
                   NOTIFY settingsChanged)
public:
    struct CopyChoice {
        QString description;
        QString value;
    };
    // Where the copy goes and how the address is opened; the application's defaults are the clipboard guard of
    // the shell services and the desktop's URL handler.
    using CopyFunction = std::function<void(const QString& text)>;
    using OpenFunction = std::function<bool(const QUrl& url)>;

    explicit BrowserLinkManager(QObject* parent = nullptr);
    ~BrowserLinkManager() override;

    static BrowserLinkManager& sharedInstance();

    void setCopyFunction(CopyFunction copy) { copy_ = std::move(copy); }
    void setOpenFunction(OpenFunction open) { open_ = std::move(open); }

    // Answers whether the address was handed to the browser; an address that is not http, https or ftp is
    // refused and nothing is copied.
    bool openURL(const QString& url, const QString& password, const QString& login);
    [[nodiscard]] static bool isOpenableAddress(const QUrl& url);

    [[nodiscard]] bool isCopyOptionActivated() const;
    void setIsCopyOptionActivated(bool on);
    [[nodiscard]] QString copyOptionOnURLOpening() const;
    void setCopyOptionOnURLOpening(const QString& choice);
    // "Login" ("loginCopy") then "Password" ("passCopy").
    [[nodiscard]] static QList<CopyChoice> openURLWithCopyOptionAvailable();
    // -1 when the stored choice is neither value.
    [[nodiscard]] int copyOptionOnURLOpeningIndex() const;
    void setCopyOptionOnURLOpeningIndex(int index);

signals:
    void settingsChanged();

private:
    CopyFunction copy_;
    OpenFunction open_;
};
