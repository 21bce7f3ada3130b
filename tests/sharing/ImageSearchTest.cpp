/*
 * Drives the picture search and the picture loader against a local server with canned answers,
 * checking what was requested as well as what came back. A search test starts a server, stores its
 * address and a key in the user defaults, runs search() until the final block has fired, then
 * compares the outcome with the server's recorded targets. The loader test sets values on one
 * PictureLoader and waits until it is idle. The request timeout outlives a test, so the fixture
 * sets it before and puts it back afterwards.
 */
#include "CannedHttpServer.h"
#include "SharingTestDoubles.h"

#include "common/TestSupport.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingSettings.h"
#include "sharing/imagesearch/GoogleUtil.h"
#include "sharing/imagesearch/PictureLoader.h"
#include "sharing/imagesearch/WebFetch.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// An answer of `pageCount` pages whose results are named after the request's start.
QByteArray answer(const QString& target, int pageCount) {
    const QString start = QUrlQuery(QUrl(target).query()).queryItemValue(QStringLiteral("start"));
    QJsonArray pages;
    for (int i = 0; i < pageCount; ++i)
        pages.append(QJsonObject{{QStringLiteral("start"), QString::number(8 * i)}});
    // The title carries the requested start, so search() can tell that a page holds the answer to
    // its own request.
    const QJsonArray results{QJsonObject{{QStringLiteral("titleNoFormatting"), QStringLiteral("result ") + start},
                                         {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/p.png")}}};
    return QJsonDocument(
               QJsonObject{{QStringLiteral("responseData"),
                            QJsonObject{{QStringLiteral("results"), results},
                                        {QStringLiteral("cursor"), QJsonObject{{QStringLiteral("pages"), pages},
                                                                               {QStringLiteral("moreResultsUrl"),
                                                                                QStringLiteral("http://more")}}}}}})
        .toJson();
}

QString startOf(const QString& target) {
    return QUrlQuery(QUrl(target).query()).queryItemValue(QStringLiteral("start"));
}

struct Outcome {
    QList<qint64> pages;
    QString more;
    std::optional<GoogleError> error;
    bool done = false;
};

class ImageSearchTest : public ::testing::Test {
protected:
    // Two seconds is well under the ten that search() waits, so a request that hangs ends as a
    // reported error and not as a failed wait.
    void SetUp() override { GoogleUtil::setRequestTimeoutMs(2000); }
    void TearDown() override { GoogleUtil::setRequestTimeoutMs(15000); }

    // Must run after the server listens, since its port is part of the address. The key holds &
    // and = so that a request which fails to encode it would split into extra parameters.
    static void useHost(const QUrl& host) {
        ASSERT_TRUE(UserDefaults::sharedInstance().setValue(SharingSettings::imageSearchHost, host.toString()));
        ASSERT_TRUE(UserDefaults::sharedInstance().setValue(SharingSettings::imageSearchKey, QStringLiteral("k&y=1")));
    }

    // Runs one search to its end. With stopAtPage 0 the stop flag is set at the first page (1 - 1
    // == 0); with -1 it stays false, as the list holds at least one index by then.
    static Outcome search(const QString& text, int stopAtPage = -1) {
        // Shared ownership keeps the outcome alive for the blocks even if the wait below gives up
        // before they run.
        auto outcome = std::make_shared<Outcome>();
        GoogleUtil::enumeratePagesForSearch(
            text,
            [outcome, stopAtPage](GooglePage& page, bool* stop) {
                outcome->pages << page.index;
                EXPECT_TRUE(page.googleThumbnails.has_value());
                if (page.googleThumbnails && !page.googleThumbnails->isEmpty()) {
                    EXPECT_EQ(page.googleThumbnails->first().title, QStringLiteral("result %1").arg(page.index));
                }
                *stop = outcome->pages.size() - 1 == stopAtPage;
            },
            [outcome](const QString& more, const std::optional<GoogleError>& error) {
                outcome->more = more;
                outcome->error = error;
                outcome->done = true;
            });
        EXPECT_TRUE(waitUntil([&] { return outcome->done; }, std::chrono::seconds(10)));
        return *outcome;
    }

    testsupport::ScopedHome home_;
};

TEST_F(ImageSearchTest, PagesAndErrorsWithCannedAnswers) {
    using Page = CannedHttpServer::Page;
    // An answer that parses but holds no usable responseData counts as NoValidAnswer, while a
    // failed request or a body that can't be read as JSON counts as NoInternet.
    const struct {
        const char* name;
        std::function<Page(const QString&)> pages;
        int stopAtPage;
        QStringList starts;      // requested, in order
        QList<qint64> delivered; // page indexes given to the page block
        int errorCode;           // 0: none
    } cases[] = {
        {"three pages",
         [](const QString& t) {
             return Page{200, answer(t, 3)};
         },
         -1,
         {"0", "8", "16"},
         {0, 8, 16},
         0},
        {"stopped after the first page",
         [](const QString& t) {
             return Page{200, answer(t, 3)};
         },
         0,
         {"0"},
         {0},
         0},
        {"no cursor",
         [](const QString&) {
             // No cursor means no list of pages: the search ends without an error and without
             // delivering the empty result.
             return Page{200, R"({"responseData":{"results":[]}})"};
         },
         -1,
         {"0"},
         {},
         0},
        {"null answer",
         [](const QString&) {
             return Page{200, R"({"responseData":null,"responseStatus":403})"};
         },
         -1,
         {"0"},
         {},
         GoogleError::NoValidAnswer},
        {"no responseData",
         [](const QString&) {
             return Page{200, R"({"other":1})"};
         },
         -1,
         {"0"},
         {},
         GoogleError::NoValidAnswer},
        {"not JSON",
         [](const QString&) {
             return Page{200, "<html>busy</html>", "text/html"};
         },
         -1,
         {"0"},
         {},
         GoogleError::NoInternet},
        {"not UTF-8",
         [](const QString&) {
             // The bytes FF and FE cannot occur in UTF-8, so the body fails although its JSON
             // punctuation is in order.
             return Page{200, "{\"responseData\":\"\xff\xfe\"}"};
         },
         -1,
         {"0"},
         {},
         GoogleError::NoInternet},
        {"a later page fails",
         [](const QString& t) {
             // Start 8 gets a 500: page 0 stays delivered, the error is reported, and start 16 is
             // not requested.
             return startOf(t) == QLatin1String("8") ? Page{500, "{}"} : Page{200, answer(t, 3)};
         },
         -1,
         {"0", "8"},
         {0},
         GoogleError::NoInternet},
        {"slow answer",
         [](const QString& t) {
             return Page{200, answer(t, 1), "application/json", 5000};
         },
         -1,
         {"0"},
         {},
         GoogleError::NoInternet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server per case starts with an empty target list, so starts holds just this case's
        // requests.
        CannedHttpServer server(c.pages);
        useHost(server.address());
        // The usual 2000 ms would expire before the 5000 ms answer as well; 300 only shortens the
        // run.
        if (QLatin1String(c.name) == QLatin1String("slow answer"))
            GoogleUtil::setRequestTimeoutMs(300);
        const Outcome outcome = search(QStringLiteral("cat"), c.stopAtPage);
        GoogleUtil::setRequestTimeoutMs(2000);
        QStringList starts;
        for (const QString& target : server.targets())
            starts << startOf(target);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(outcome.pages, c.delivered);
        EXPECT_EQ(outcome.error ? outcome.error->code : 0, c.errorCode);
        if (c.errorCode == GoogleError::NoValidAnswer) {
            EXPECT_EQ(outcome.error->errorMessage, QStringLiteral("No valide resquest"));
        }
        if (c.errorCode == GoogleError::NoInternet) {
            EXPECT_EQ(outcome.error->errorMessage, QStringLiteral("No internet available"));
        }
        if (!c.errorCode && !c.delivered.isEmpty()) {
            EXPECT_EQ(outcome.more, QStringLiteral("http://more"));
        }
    }
}

TEST_F(ImageSearchTest, ClosedPortAndMissingHost) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Listening and closing again yields a port number that nothing should be listening on, so the
    // connection fails.
    const quint16 port = closed.serverPort();
    closed.close();
    useHost(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    Outcome outcome = search(QStringLiteral("cat"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, GoogleError::NoInternet);

    ASSERT_TRUE(UserDefaults::sharedInstance().removeObjectForKey(SharingSettings::imageSearchHost));
    outcome = search(QStringLiteral("cat"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, GoogleError::NotConfigured);
    EXPECT_EQ(outcome.error->errorMessage, QStringLiteral("Picture search is not configured"));
}

TEST_F(ImageSearchTest, EveryQueryComponentIsEncoded) {
    CannedHttpServer server([](const QString& t) { return CannedHttpServer::Page{200, answer(t, 1)}; });
    useHost(server.address());
    // Sent raw, several of these characters would change the query: & starts a parameter, # starts
    // the fragment, and + may be read as a blank. The é goes out as its two UTF-8 bytes, %C3%A9.
    const QString text = QStringLiteral("cats & dogs=+#?/é");
    (void)search(text);
    ASSERT_EQ(server.targets().size(), 1);
    const QString target = server.targets().first();
    EXPECT_TRUE(
        target.startsWith(QStringLiteral("/ajax/services/search/images?v=1.0&q=cats%20%26%20dogs%3D%2B%23%3F%2F%C3%A9"
                                         "&key=k%26y%3D1&as_filetype=png&imgsz=small&rsz=8&start=0&tbs=iar:s")))
        << target.toStdString();
    // Read back by the server, the query gives the text and the key exactly.
    const QUrlQuery query(QUrl(target).query());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), text);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded), QStringLiteral("k&y=1"));

    // Only huge and icon pass through here; high, the empty word and the upper-case HUGE become
    // small, so the comparison is case-sensitive.
    for (const auto& [word, sent] :
         {std::pair{"high", "small"}, {"huge", "huge"}, {"icon", "icon"}, {"", "small"}, {"HUGE", "small"}}) {
        // With these flags the request asks for jpg and omits tbs, whereas the search above sends
        // png and tbs=iar:s.
        const QUrl url = GoogleUtil::requestUrl(16, QStringLiteral("x"), QString::fromLatin1(word), false, true);
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("imgsz")), QString::fromLatin1(sent)) << word;
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("as_filetype")), QStringLiteral("jpg"));
        EXPECT_FALSE(url.toString().contains(QStringLiteral("tbs=")));
    }
}

TEST(ImageSearch, TitlesResultsAndDefaultSearch) {
    // The rows pin the order of replacements. &#39; is dropped before &amp; is decoded, so
    // &amp;#39; ends as a visible &#39;. &quot; is decoded after &amp;, so &amp;quot; ends as a
    // plain quote. &lt; and &gt; stay as they are.
    const struct {
        const char* raw;
        const char* title;
    } titles[] = {{"Tom&#39;s &amp; Jerry&#39;s", "Toms & Jerrys"},
                  {"say &amp;quot;hi&amp;quot;", "say \"hi\""},
                  {"&lt;b&gt; &amp;#39;", "&lt;b&gt; &#39;"},
                  {"", ""}};
    for (const auto& t : titles)
        EXPECT_EQ(
            GoogleThumbnail::extractTitleFromInfo({{QStringLiteral("titleNoFormatting"), QString::fromUtf8(t.raw)}}),
            QString::fromUtf8(t.title))
            << t.raw;

    const GoogleThumbnail result = GoogleThumbnail::googleThumbnailFromDict(
        {{QStringLiteral("url"), QStringLiteral("http://a/full.png")},
         {QStringLiteral("tbUrl"), QStringLiteral("http://a/tb.png")},
         {QStringLiteral("visibleUrl"), QStringLiteral("www.example.org/pics/cat")},
         {QStringLiteral("width"), QStringLiteral("640")},
         {QStringLiteral("height"), 480}});
    // The url picture comes first and the tbUrl one second, the same order as in PictureLoader's
    // lists of a picture and its fall-back.
    EXPECT_EQ(result.imagesURL(),
              (QStringList{QStringLiteral("http://a/full.png"), QStringLiteral("http://a/tb.png")}));
    EXPECT_EQ(result.description(), QStringLiteral("cat"));
    EXPECT_EQ(result.width, 640);
    EXPECT_EQ(result.height, 480);
    EXPECT_TRUE(GoogleThumbnail().imagesURL().isEmpty());

    // A title gets the word icon appended, while an empty title and "New Category" give no search
    // text at all.
    EXPECT_EQ(GoogleUtil::googleCriteriaWithTitle(QStringLiteral("Bank")), QStringLiteral("Bank icon"));
    EXPECT_EQ(GoogleUtil::googleCriteriaWithTitle(QString()), QString());
    EXPECT_EQ(GoogleUtil::googleCriteriaWithTitle(QStringLiteral("New Category")), QString());

    // Page indexes are the cursor's start offsets, not 0, 1, 2.
    const QJsonObject three = QJsonDocument::fromJson(answer(QStringLiteral("/?start=0"), 3)).object();
    QList<qint64> indexes;
    for (const GooglePage& page : GoogleUtil::googlePagesForGoogleResult(three, QStringLiteral("x")))
        indexes << page.index;
    EXPECT_EQ(indexes, (QList<qint64>{0, 8, 16}));
}

// ---- Pictures by address ---------------------------------------------------------------------------------------

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PictureLoaderTest : public ::testing::Test {
protected:
    PictureLoaderTest()
        : server_([](const QString& target) {
              using Page = CannedHttpServer::Page;
              if (target == QLatin1String("/a.png"))
                  return Page{200, png(4, 3), "image/png"};
              if (target == QLatin1String("/b.png"))
                  return Page{200, png(2, 2), "image/png"};
              // A header that asks for a 30000 × 30000 picture.
              if (target == QLatin1String("/bomb.ppm"))
                  return Page{200, "P6\n30000 30000\n255\n" + QByteArray(64, '\0'), "image/x-portable-pixmap"};
              // Begins with a complete 4 × 3 PNG, so it is the 9 MiB behind it that gets the
              // answer refused.
              if (target == QLatin1String("/big.png"))
                  return Page{200, png(4, 3) + QByteArray(9 * 1024 * 1024, '\0'), "image/png"};
              return Page{404, "missing", "text/plain"};
          }) {}

    QString at(const char* path) const { return server_.address().toString() + QLatin1String(path); }

    // Sets the value and waits until no load runs; answers the picture's size.
    QSize load(PictureLoader& loader, const QVariant& value) {
        loader.setObjectValue(value);
        // Relies on isLoading() being true as soon as setObjectValue() has started a load;
        // otherwise the wait could end before the picture arrives.
        EXPECT_TRUE(waitUntil([&] { return !loader.isLoading(); }));
        return loader.image().size();
    }

    testsupport::ScopedHome home_;
    CannedHttpServer server_;
};

TEST_F(PictureLoaderTest, FallBackOnceAndOnlyWebPicturesWithinTheCaps) {
    // One loader serves the whole test, so each step starts from the picture left by the previous
    // one. That is how keeping a picture (empty list) is told from clearing it (null value).
    PictureLoader loader;
    const QSize none(0, 0); // no picture
    EXPECT_EQ(load(loader, at("/a.png")), QSize(4, 3));
    EXPECT_EQ(load(loader, QVariantList{at("/missing.png"), at("/b.png")}), QSize(2, 2)) << "the fall-back shows";
    EXPECT_FALSE(loader.fallback().isValid()) << "taken once, then cleared";
    EXPECT_EQ(load(loader, QVariantList{at("/missing.png"), at("/also-missing.png")}), none);
    EXPECT_EQ(load(loader, QVariantList{at("/b.png")}), QSize(2, 2));
    EXPECT_EQ(load(loader, QVariantList{}), QSize(2, 2)) << "an empty list changes nothing";
    EXPECT_EQ(load(loader, QVariant()), none);

    const qsizetype asked = server_.targets().size();
    for (const QVariant& refused : {QVariant(QStringLiteral("file:///etc/hostname")), QVariant(at("/bomb.ppm")),
                                    QVariant(at("/big.png")), QVariant(QStringLiteral("ftp://127.0.0.1/a.png"))}) {
        // Loading a good picture first makes the empty result meaningful: the refusal must clear
        // it. The spy is created after that, so it counts the refused load alone.
        EXPECT_EQ(load(loader, at("/a.png")), QSize(4, 3));
        QSignalSpy failed(&loader, &PictureLoader::loadFailed);
        EXPECT_EQ(load(loader, refused), none) << refused.toString().toStdString();
        EXPECT_EQ(failed.count(), 1);
    }
    // Four rounds each fetch /a.png, and only the two http addresses among the refused ones reach
    // the server: 4 + 2 = 6.
    EXPECT_EQ(server_.targets().size(), asked + 6) << "file: and ftp: addresses were never asked for";

    EXPECT_TRUE(GoogleThumbnail::downloadImageAtURL(QStringLiteral("file:///etc/hostname")).isNull());
}

TEST(PictureDecoding, TheAllocationLimitHoldsForCompletePictures) {
    // A whole 1100 × 1000 grey picture: over a 1 MB limit, well within the default one.
    const QByteArray grey = "P5\n1100 1000\n255\n" + QByteArray(1100 * 1000, '\x80');
    // At one byte a pixel this is 1,100,000 bytes against 1,048,576 in 1 MiB. The same bytes
    // decode with 64, so the null image comes from the limit and not from the data.
    EXPECT_TRUE(WebFetch::decodePicture(grey, 1).isNull());
    EXPECT_EQ(WebFetch::decodePicture(grey, 64).size(), QSize(1100, 1000));
}

} // namespace
