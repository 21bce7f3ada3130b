/*
 * Builds the request addresses of the picture search, reads and checks the JSON answers, and walks
 * through the pages of a search. A walk is one pool task: the answer for start index 0 tells how
 * many pages there are, then page after page loads its thumbnails and is shown to the caller on
 * the main thread before the next one begins. A failure ends the walk with an error; otherwise the
 * completion gets the address for more results.
 */
#include "sharing/imagesearch/GoogleUtil.h"

#include "platform/UserDefaults.h"
#include "sharing/SharingSettings.h"
#include "sharing/imagesearch/WebFetch.h"
#include "store/resources/LocaleManager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace {

// Atomic because pool threads read it while another thread may set it; a new value counts for
// requests started afterwards.
std::atomic<int> timeoutMs{15000};

// Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing. "a b&c" becomes
// "a%20b%26c", which keeps the "&" from starting a new parameter.
QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Runs `work` on the main thread and waits for it (the caller is a background thread).
void onMainThreadAndWait(const std::function<void()>& work) {
    QObject* app = QCoreApplication::instance();
    // A blocking queued call to the current thread would wait for itself forever, so there the
    // work runs directly.
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

// Returns at once; the work runs when the main thread's event loop gets to it.
void onMainThreadLater(const std::function<void()>& work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
}

} // namespace

int GoogleUtil::requestTimeoutMs() {
    return timeoutMs.load();
}
void GoogleUtil::setRequestTimeoutMs(int milliseconds) {
    timeoutMs.store(milliseconds);
}

GoogleError GoogleUtil::errorNoInternet() {
    return {GoogleError::NoInternet, LocaleManager::translate(QStringLiteral("No internet available"))};
}
GoogleError GoogleUtil::errorNoValidAnswer() {
    return {GoogleError::NoValidAnswer, LocaleManager::translate(QStringLiteral("No valide resquest"))};
}
GoogleError GoogleUtil::errorNotConfigured() {
    return {GoogleError::NotConfigured, LocaleManager::translate(QStringLiteral("Picture search is not configured"))};
}

QUrl GoogleUtil::requestUrl(int index, const QString& search, const QString& imageSize, bool imageSquared,
                            bool jpgType) {
    const QUrl host = SharingSettings::addressSetting(SharingSettings::imageSearchHost);
    if (host.isEmpty())
        return {};
    static const QStringList sizes = {QStringLiteral("icon"),  QStringLiteral("small"),  QStringLiteral("medium"),
                                      QStringLiteral("large"), QStringLiteral("xlarge"), QStringLiteral("xxlarge"),
                                      QStringLiteral("huge")};
    // A size outside the list falls back to "small"; the "high" of googleSize() takes this way
    // too.
    const QString size = sizes.contains(imageSize) ? imageSize : QStringLiteral("small");
    const QString key = UserDefaults::sharedInstance().stringForKey(SharingSettings::imageSearchKey);
    QUrl url = host;
    QString path = url.path();
    // A host path of "/api/" would otherwise give a double slash before "ajax".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/ajax/services/search/images"));
    // One arg() call with all values fills the places in a single pass. Chained calls would take
    // the "%2" in an encoded comma, "%2C", for a place of their own. The last place follows the
    // start index directly, so its text brings its own "&" or is empty.
    const QString query =
        QStringLiteral("v=1.0&q=%1&key=%2&as_filetype=%3&imgsz=%4&rsz=%5&start=%6%7")
            .arg(encoded(search), encoded(key), jpgType ? QStringLiteral("jpg") : QStringLiteral("png"), size,
                 QString::number(8), QString::number(index), imageSquared ? QStringLiteral("&tbs=iar:s") : QString());
    // The parts are encoded already; strict mode takes the query as it stands instead of repairing
    // it.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

std::optional<QJsonObject> GoogleUtil::getGoogleResultAtIndex(int index, const QString& search,
                                                              const QString& imageSize, bool imageSquared, bool jpgType,
                                                              GoogleError* error) {
    const QUrl url = requestUrl(index, search, imageSize, imageSquared, jpgType);
    // Ends before the network is touched when there is no host to ask.
    if (url.isEmpty()) {
        if (error)
            *error = errorNotConfigured();
        return std::nullopt;
    }
    const WebFetch::Result answer = WebFetch::get(url, WebFetch::maxAnswerBytes, requestTimeoutMs());
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding before parsing lets hasError() report bytes that are not valid UTF-8. It has to be
    // asked after this conversion, which does the decoding.
    const QString text = answer.ok ? utf8.decode(answer.body) : QString();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // A failed request, an empty body, broken text and JSON that is not an object all end in the
    // same NoInternet error.
    if (!answer.ok || answer.body.isEmpty() || utf8.hasError() || parseError.error != QJsonParseError::NoError ||
        !doc.isObject()) {
        if (error)
            *error = errorNoInternet();
        return std::nullopt;
    }
    if (!manageGoogleErrorInResult(doc.object(), error))
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonObject> GoogleUtil::getGoogleResultAtIndex(int index, const QString& search, GoogleError* error) {
    // The short form asks for square pictures of type png.
    return getGoogleResultAtIndex(index, search, googleSize(), true, false, error);
}

// A missing or wrongly typed value turns into an empty object. The readers below build on this
// one, so an incomplete answer ends in an empty cursor, list or text rather than an error.
QJsonObject GoogleUtil::responseDataFromGoogleResult(const QJsonObject& answer) {
    return answer.value(QStringLiteral("responseData")).toObject();
}

QJsonObject GoogleUtil::cursorDataFromGoogleResult(const QJsonObject& answer) {
    return responseDataFromGoogleResult(answer).value(QStringLiteral("cursor")).toObject();
}

QJsonArray GoogleUtil::resultDataFromGoogleResult(const QJsonObject& answer) {
    return responseDataFromGoogleResult(answer).value(QStringLiteral("results")).toArray();
}

QString GoogleUtil::moreResultURLFromGoogleResult(const QJsonObject& answer) {
    return cursorDataFromGoogleResult(answer).value(QStringLiteral("moreResultsUrl")).toString();
}

bool GoogleUtil::manageGoogleErrorInResult(const QJsonObject& answer, GoogleError* error) {
    // An empty "responseData" object still passes; only a missing or null one is refused.
    const QJsonValue data = answer.value(QStringLiteral("responseData"));
    if (!data.isUndefined() && !data.isNull())
        return true;
    if (error)
        *error = errorNoValidAnswer();
    return false;
}

GooglePage GoogleUtil::googlePageWithIndex(qint64 index, const QString& searchCriteria) {
    return GooglePage(index, searchCriteria);
}

QList<GooglePage> GoogleUtil::googlePagesForGoogleResult(const QJsonObject& answer, const QString& search) {
    QList<GooglePage> pages;
    const qsizetype count = cursorDataFromGoogleResult(answer).value(QStringLiteral("pages")).toArray().size();
    // The 8 must match the page size "rsz" in requestUrl() and the step in
    // enumeratePagesForSearch(). Three cursor entries give the start indexes 0, 8 and 16; the
    // entries themselves are not read, just counted.
    for (qsizetype i = 0; i < count; ++i)
        pages << googlePageWithIndex(8 * i, search);
    return pages;
}

void GoogleUtil::enumeratePagesForSearch(const QString& search, const PageBlock& pageBlock,
                                         const Completion& completion) {
    enumeratePagesForSearch(search, false, true, pageBlock, completion);
}

void GoogleUtil::enumeratePagesForSearch(const QString& search, bool singlePageLoad, bool imageSquared,
                                         const PageBlock& pageBlock, const Completion& completion) {
    // Everything is captured by value because the caller's arguments may be gone when the task
    // runs.
    QThreadPool::globalInstance()->start([search, singlePageLoad, imageSquared, pageBlock, completion] {
        // Each way out of the task goes through here exactly once, so a completion that is set is
        // called once.
        const auto finish = [completion](const QString& more, const std::optional<GoogleError>& error) {
            onMainThreadLater([completion, more, error] {
                if (completion)
                    completion(more, error);
            });
        };
        GoogleError error;
        const std::optional<QJsonObject> first =
            getGoogleResultAtIndex(0, search, QStringLiteral("small"), imageSquared, false, &error);
        if (!first) {
            finish(QString(), error);
            return;
        }
        const QString more = moreResultURLFromGoogleResult(*first);
        // Without cursor pages the loop does not run, and the completion reports no error.
        const qsizetype count = cursorDataFromGoogleResult(*first).value(QStringLiteral("pages")).toArray().size();
        for (qsizetype i = 0; i < count; ++i) {
            GooglePage page = googlePageWithIndex(8 * i, search);
            if (i == 0)
                page.googleResult = *first;
            // Pages already shown stay with the caller when a later one fails; the address for
            // more results is then left empty.
            if (!page.downloadGoogleThumbnailWithError(&error)) {
                finish(QString(), error);
                return;
            }
            bool stop = false;
            // Waiting is what keeps the references to `page` and `stop` valid, and lets `stop` be
            // read right afterwards.
            onMainThreadAndWait([&] {
                if (pageBlock)
                    pageBlock(page, &stop);
            });
            // Leaving the loop still leads to the normal finish, so a stopped walk counts as a
            // success.
            if (stop || singlePageLoad)
                break;
        }
        finish(more, std::nullopt);
    });
}

QString GoogleUtil::googleCriteriaWithTitle(const QString& title) {
    // The comparison uses the translated text, so the default title is recognised in the language
    // in use.
    if (title.isEmpty() || title == LocaleManager::translate(QStringLiteral("New Category")))
        return {};
    return QStringLiteral("%1 %2").arg(title, LocaleManager::translate(QStringLiteral("icon")));
}
