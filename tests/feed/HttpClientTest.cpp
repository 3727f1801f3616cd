// The request heads the client writes, byte for byte, across several downloads.

#include "feed/HttpClient.h"
#include "support/DownloadFixture.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

class HttpClientTest : public DownloadFixture
{
protected:
    void SetUp() override
    {
        DownloadFixture::SetUp();
        if (HasFatalFailure())
            return;
        server.setHandler(
            [](const LoopbackRequest &) { return LoopbackReply::http("200 OK", "<rss/>"); });
    }
};

TEST_F(HttpClientTest, ContentTypeIsSentOnlyUntilTheFirstDownloadWithCredentials)
{
    ASSERT_EQ(download(server.url(QStringLiteral("/feed.xml"))), 0);
    ASSERT_EQ(download(server.url(QStringLiteral("/feed.xml")), QStringLiteral("user"),
                       QStringLiteral("secret")),
              0);
    ASSERT_EQ(download(server.url(QStringLiteral("/feed.xml"))), 0);

    EXPECT_EQ(head(0), expectedHead("/feed.xml", hostPort(), QByteArray(), true));
    EXPECT_EQ(head(1),
              expectedHead("/feed.xml", hostPort(), "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"));
    // Credentials are cleared after each call, and the Content-Type does not come back.
    EXPECT_EQ(head(2), expectedHead("/feed.xml", hostPort()));
}

TEST_F(HttpClientTest, EmptyUserNameSendsNoAuthorizationWhateverThePassword)
{
    ASSERT_EQ(download(server.url(QStringLiteral("/a")), QString(), QStringLiteral("secret")), 0);
    EXPECT_EQ(head(0), expectedHead("/a", hostPort(), QByteArray(), true));
}

TEST_F(HttpClientTest, CredentialsTextIsUtf8InBase64)
{
    ASSERT_EQ(
        download(server.url(QStringLiteral("/a")), QStringLiteral("jan"), QStringLiteral("zażółć")),
        0);
    EXPECT_EQ(head(0),
              expectedHead("/a", hostPort(), "Authorization: Basic amFuOnphxbzDs8WCxIc=\r\n"));
}

TEST_F(HttpClientTest, MakersSiteNeverReceivesCredentials)
{
    useProxy();
    ASSERT_EQ(download(QStringLiteral("http://kolvani.pl/news.xml"), QStringLiteral("user"),
                       QStringLiteral("secret")),
              0);
    // Credentials were not taken up at all, so the design-time Content-Type is still sent.
    EXPECT_EQ(head(0),
              expectedHead("http://kolvani.pl:80/news.xml", "kolvani.pl", QByteArray(), true));

    proxy.enabled = false;
    const QString address = server.url(QStringLiteral("/x?from=http://kolvani.pl/"));
    ASSERT_EQ(download(address, QStringLiteral("user"), QStringLiteral("secret")), 0);
    EXPECT_EQ(head(1), expectedHead("/x?from=http://kolvani.pl/", hostPort(), QByteArray(), true));
    EXPECT_EQ(QString::fromLatin1(makerSiteAddress).left(7), QStringLiteral("http://"));
}

TEST_F(HttpClientTest, ProxyGetsTheAbsoluteTargetWithThePortAlwaysWrittenOut)
{
    useProxy();
    ASSERT_EQ(download(QStringLiteral("http://feeds.example.test/rss.xml?a=1")), 0);
    EXPECT_EQ(head(0), expectedHead("http://feeds.example.test:80/rss.xml?a=1",
                                    "feeds.example.test", QByteArray(), true));

    ASSERT_EQ(download(QStringLiteral("http://feeds.example.test:8080/")), 0);
    EXPECT_EQ(head(1), expectedHead("http://feeds.example.test:8080/", "feeds.example.test:8080",
                                    QByteArray(), true));
}

TEST_F(HttpClientTest, ProxyAuthorizationOnlyThroughAProxyWithAUserName)
{
    useProxy(QStringLiteral("pu"), QStringLiteral("pp"));
    ASSERT_EQ(download(QStringLiteral("http://feeds.example.test/a"), QStringLiteral("user"),
                       QStringLiteral("secret")),
              0);
    EXPECT_EQ(head(0), expectedHead("http://feeds.example.test:80/a", "feeds.example.test",
                                    "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
                                    "Proxy-Authorization: Basic cHU6cHA=\r\n"));

    useProxy(); // no proxy user: no proxy header
    ASSERT_EQ(download(QStringLiteral("http://feeds.example.test/b")), 0);
    EXPECT_EQ(head(1), expectedHead("http://feeds.example.test:80/b", "feeds.example.test"));

    useProxy(QStringLiteral("pu"), QStringLiteral("pp"));
    proxy.enabled = false; // switched off: nothing of the proxy is left on later requests
    ASSERT_EQ(download(server.url(QStringLiteral("/c"))), 0);
    EXPECT_EQ(head(2), expectedHead("/c", hostPort()));
}

TEST_F(HttpClientTest, ProxyPortThatIsNotAWholeNumberFailsWithoutARequest)
{
    for (const QString &port : {QString(), QStringLiteral("abc"), QStringLiteral("80x")}) {
        useProxy();
        proxy.port = port;
        EXPECT_EQ(download(QStringLiteral("http://feeds.example.test/a"), QStringLiteral("user"),
                           QStringLiteral("secret")),
                  -1)
            << port.toStdString();
        EXPECT_EQ(ui.lastStatus(), QStringLiteral("Gotowe."));
        EXPECT_FALSE(ui.statuses().contains(
            QStringLiteral("Pobieranie dokumentu http://feeds.example.test/a")));
    }
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(sink.lines.isEmpty());

    // The credentials of the refused calls are gone.
    proxy.enabled = false;
    ASSERT_EQ(download(server.url(QStringLiteral("/after"))), 0);
    EXPECT_EQ(head(0), expectedHead("/after", hostPort()));
}

TEST_F(HttpClientTest, CookiesAreStoredPerHostAndSentBack)
{
    server.enqueue(LoopbackReply::http("200 OK", "one",
                                       "Set-Cookie: session=abc; Path=/; HttpOnly\r\n"
                                       "SET-COOKIE2: theme=dark\r\n"
                                       "Set-cookie: hidden=1; Path=/private\r\n"
                                       "Set-Cookie: gone=1; Max-Age=0\r\n"));
    ASSERT_EQ(download(server.url(QStringLiteral("/first"))), 0);
    ASSERT_EQ(download(server.url(QStringLiteral("/second?q=1"))), 0);
    EXPECT_EQ(head(0), expectedHead("/first", hostPort(), QByteArray(), true));
    EXPECT_EQ(head(1),
              expectedHead("/second?q=1", hostPort(), "Cookie: session=abc; theme=dark\r\n", true));

    ASSERT_EQ(download(server.url(QStringLiteral("/private/feed"))), 0);
    EXPECT_EQ(head(2), expectedHead("/private/feed", hostPort(),
                                    "Cookie: session=abc; theme=dark; hidden=1\r\n", true));

    // A later reply replaces a cookie and an expiry removes one.
    server.enqueue(
        LoopbackReply::http("200 OK", "x",
                            "Set-Cookie: session=xyz; Path=/\r\n"
                            "Set-Cookie: theme=; Expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"));
    ASSERT_EQ(download(server.url(QStringLiteral("/third"))), 0);
    ASSERT_EQ(download(server.url(QStringLiteral("/fourth"))), 0);
    EXPECT_EQ(head(4), expectedHead("/fourth", hostPort(), "Cookie: session=xyz\r\n", true));

    // Another host name gets none of them.
    const QString other = QStringLiteral("http://localhost:%1/other").arg(server.port());
    ASSERT_EQ(download(other), 0);
    EXPECT_EQ(head(5), expectedHead("/other", "localhost:" + QByteArray::number(server.port()),
                                    QByteArray(), true));
}

TEST_F(HttpClientTest, CookiesAreSentThroughAProxyForTheTargetHost)
{
    useProxy(QStringLiteral("pu"), QStringLiteral("pp"));
    server.enqueue(LoopbackReply::http("200 OK", "x", "Set-Cookie: id=7\r\n"));
    ASSERT_EQ(download(QStringLiteral("http://feeds.example.test/a")), 0);
    ASSERT_EQ(download(QStringLiteral("http://feeds.example.test/b"), QStringLiteral("user"),
                       QStringLiteral("secret")),
              0);
    EXPECT_EQ(head(1), expectedHead("http://feeds.example.test:80/b", "feeds.example.test",
                                    "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
                                    "Proxy-Authorization: Basic cHU6cHA=\r\n"
                                    "Cookie: id=7\r\n"));
}

TEST_F(HttpClientTest, EmptyPathIsRequestedAsRootAndQueryIsKept)
{
    ASSERT_EQ(download(QStringLiteral("http://127.0.0.1:%1").arg(server.port())), 0);
    ASSERT_EQ(download(server.url(QStringLiteral("/dir/feed.php?id=7&x=a%20b#frag"))), 0);
    EXPECT_EQ(server.requests().at(0).target(), QByteArray("/"));
    EXPECT_EQ(server.requests().at(1).target(), QByteArray("/dir/feed.php?id=7&x=a%20b"));
}

TEST_F(HttpClientTest, RedirectsCarryTheCredentialsOnTheSameHostOnly)
{
    const QByteArray other = "http://localhost:" + QByteArray::number(server.port()) + "/moved";
    server.enqueue(LoopbackReply::http("302 Found", QByteArray(), "Location: /next\r\n"));
    server.enqueue(LoopbackReply::http("301 Moved", QByteArray(), "Location: " + other + "\r\n"));
    server.enqueue(LoopbackReply::http("200 OK", "doc"));
    ASSERT_EQ(download(server.url(QStringLiteral("/start")), QStringLiteral("user"),
                       QStringLiteral("secret")),
              0);
    const QByteArray auth = "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n";
    EXPECT_EQ(head(0), expectedHead("/start", hostPort(), auth));
    EXPECT_EQ(head(1), expectedHead("/next", hostPort(), auth));
    // Another host does not get the user's password.
    EXPECT_EQ(head(2), expectedHead("/moved", "localhost:" + QByteArray::number(server.port())));
}

TEST_F(HttpClientTest, ClientReportsTheNameLookupForANamedHostOnly)
{
    HttpClient client;
    QStringList statuses;
    QObject::connect(&client, &HttpClient::status,
                     [&statuses](const QString &text) { statuses << text; });
    const HttpResult named = client.get(QStringLiteral("http://localhost:%1/a").arg(server.port()));
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(named.body, QByteArray("<rss/>"));
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses.at(0), QStringLiteral("Znajdowanie adresu localhost."));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Łączenie z 127.0.0.1.")));
    EXPECT_EQ(statuses.last(), QStringLiteral("Połączono."));

    statuses.clear();
    ASSERT_TRUE(client.get(server.url(QStringLiteral("/b"))).ok());
    EXPECT_EQ(statuses,
              (QStringList{QStringLiteral("Rozłączanie."), QStringLiteral("Rozłączono."),
                           QStringLiteral("Łączenie z 127.0.0.1."), QStringLiteral("Połączono.")}));
}

// The connect time-out covers the name lookup and the connect together: time that the
// lookup took is not given again to the connect.
TEST_F(HttpClientTest, NameLookupAndConnectShareOneTimeOut)
{
    HttpClient client;
    client.setConnectTimeout(400);
    QObject::connect(&client, &HttpClient::status, [](const QString &text) {
        if (text.startsWith(QStringLiteral("Znajdowanie adresu")))
            QThread::msleep(600); // a name server that answers late
    });
    const HttpResult late = client.get(QStringLiteral("http://localhost:%1/a").arg(server.port()));
    // Out of time during the lookup or right after it: no connection either way.
    EXPECT_TRUE(late.error == HttpResult::Error::HostNotFound ||
                late.error == HttpResult::Error::ConnectFailed)
        << int(late.error);
    EXPECT_TRUE(server.requests().isEmpty());

    // Within the budget the same address is fetched.
    HttpClient quick;
    quick.setConnectTimeout(5000);
    EXPECT_TRUE(quick.get(QStringLiteral("http://localhost:%1/a").arg(server.port())).ok());
}

} // namespace
