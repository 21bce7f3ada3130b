#pragma once

#include "sharing/imagesearch/GooglePage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// An error of the picture search (domain "googleErrorDomain").
struct GoogleError {
    enum Code { NoInternet = 1, NoValidAnswer = 2, NotConfigured = 3 };
    int code = 0;
    QString errorMessage;
    static inline const QString domain = QStringLiteral("googleErrorDomain");
};

// The picture search's requests and answers, page by page. The search host and key are settings (nothing is
// built in). Every part of the query is fully percent-encoded, a request gives up after 15 seconds, and only
// http and https are spoken. Requests are synchronous and made on background threads; results reach the caller
// on the main thread.
class GoogleUtil {
public:
    using PageBlock = std::function<void(GooglePage& page, bool* stop)>;
    using Completion = std::function<void(const QString& moreResultsUrl, const std::optional<GoogleError>& error)>;

    // One request; nothing (and the error) when it fails. Background threads only.
    [[nodiscard]] static std::optional<QJsonObject> getGoogleResultAtIndex(int index, const QString& search,
                                                                           const QString& imageSize, bool imageSquared,
                                                                           bool jpgType, GoogleError* error);
    [[nodiscard]] static std::optional<QJsonObject> getGoogleResultAtIndex(int index, const QString& search,
                                                                           GoogleError* error);
    // The address of one request; empty when no search host is configured.
    [[nodiscard]] static QUrl requestUrl(int index, const QString& search, const QString& imageSize, bool imageSquared,
                                         bool jpgType);
    [[nodiscard]] static QString googleSize() { return QStringLiteral("high"); }

    [[nodiscard]] static QJsonObject responseDataFromGoogleResult(const QJsonObject& answer);
    [[nodiscard]] static QJsonObject cursorDataFromGoogleResult(const QJsonObject& answer);
    [[nodiscard]] static QJsonArray resultDataFromGoogleResult(const QJsonObject& answer);
    [[nodiscard]] static QString moreResultURLFromGoogleResult(const QJsonObject& answer);
    // True when the answer has a "responseData" that is not null; otherwise false with error 2.
    static bool manageGoogleErrorInResult(const QJsonObject& answer, GoogleError* error);

    [[nodiscard]] static GooglePage googlePageWithIndex(qint64 index, const QString& searchCriteria);
    [[nodiscard]] static QList<GooglePage> googlePagesForGoogleResult(const QJsonObject& answer, const QString& search);

    // Every page of a search, in order, on a background thread: `pageBlock` runs on the main thread for each page
    // (the enumeration waits for it; setting *stop ends it), then `completion` runs on the main thread.
    static void enumeratePagesForSearch(const QString& search, const PageBlock& pageBlock,
                                        const Completion& completion);
    static void enumeratePagesForSearch(const QString& search, bool singlePageLoad, bool imageSquared,
                                        const PageBlock& pageBlock, const Completion& completion);

    // The default search for an item's title: empty for no title or "New Category", else "<title> icon".
    [[nodiscard]] static QString googleCriteriaWithTitle(const QString& title);

    [[nodiscard]] static GoogleError errorNoInternet();
    [[nodiscard]] static GoogleError errorNoValidAnswer();
    [[nodiscard]] static GoogleError errorNotConfigured();

    // The time-out of one request (15 s; tests shorten it).
    [[nodiscard]] static int requestTimeoutMs();
    static void setRequestTimeoutMs(int milliseconds);
};
