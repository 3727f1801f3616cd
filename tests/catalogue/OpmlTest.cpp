// OPML import and export: round trips, files in the shapes other readers write, nesting,
// duplicates, and files that are not OPML.

#include "catalogue/ChannelTree.h"
#include "catalogue/Opml.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The tree below the root as indented lines: groups by name, channels with their fields.
QString outline(const ChannelNode *node, int depth = 0)
{
    QString text;
    for (const ChannelNode *child : node->children()) {
        text += QString(depth * 2, QLatin1Char(' ')) + child->text();
        if (const TtvChannel *c = child->channel())
            text += QStringLiteral(" <") + c->url + QStringLiteral("|") + c->link +
                    QStringLiteral("|") + c->description + QStringLiteral(">");
        text += QLatin1Char('\n');
        text += outline(child, depth + 1);
    }
    return text;
}

class OpmlTest : public ::testing::Test
{
protected:
    QString write(const QByteArray &bytes, const char *name = "in.opml")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeAll(path, bytes));
        return path;
    }

    ChannelNode *channel(ChannelNode *parent, const QString &name, const QString &url)
    {
        ChannelNode *n = tree.addNode(parent, name, NodeKind::Channel);
        n->channel()->url = url;
        n->channel()->GUID = QStringLiteral("{") + name + QStringLiteral("}");
        return n;
    }

    QTemporaryDir dir;
    ChannelTree tree;
};

TEST_F(OpmlTest, ExportThenImportGivesTheSameTreeWithoutCredentials)
{
    ChannelNode *news = tree.addNode(tree.root(), QString::fromUtf8("Wiadomości & więcej"), NodeKind::Group);
    ChannelNode *a = channel(news, QStringLiteral("A <1>"), QStringLiteral("http://a.test/rss?x=1&y=\"2\""));
    a->channel()->link = QStringLiteral("http://a.test/");
    a->channel()->description = QString::fromUtf8("Opis z ąę");
    a->channel()->username = QStringLiteral("secret-user");
    a->channel()->password = QStringLiteral("secret-pass");
    ChannelNode *deep = tree.addNode(news, QStringLiteral("Deep"), NodeKind::Group);
    ChannelNode *deeper = tree.addNode(deep, QStringLiteral("Deeper"), NodeKind::Group);
    channel(deeper, QStringLiteral("B"), QStringLiteral("https://b.test/feed"));
    tree.addNode(tree.root(), QStringLiteral("Empty"), NodeKind::Group);
    ChannelNode *c = channel(tree.root(), QStringLiteral("C"), QStringLiteral("http://c.test/"));
    channel(c, QStringLiteral("Under C"), QStringLiteral("http://uc.test/"));

    const QString path = dir.filePath(QStringLiteral("out.opml"));
    ExportOpml(tree, path);
    const QByteArray bytes = readAll(path);
    EXPECT_FALSE(bytes.contains("secret"));
    EXPECT_TRUE(bytes.contains("type=\"rss\""));
    EXPECT_TRUE(bytes.contains("<opml version=\"2.0\">"));

    ChannelTree back;
    const OpmlImportResult result = ImportOpml(path, back, nullptr);
    EXPECT_EQ(outline(back.root()).toStdString(), outline(tree.root()).toStdString());
    EXPECT_EQ(result.channels, 4);
    EXPECT_EQ(result.groups, 4);
    EXPECT_EQ(result.duplicates, 0);
    for (const ChannelNode *n : back.channelsInPreOrder()) {
        EXPECT_TRUE(n->channel()->enabled);
        EXPECT_TRUE(n->channel()->alerts);
        EXPECT_EQ(n->channel()->GUID.size(), 38);
        EXPECT_TRUE(n->channel()->username.isEmpty());
    }
}

// Credentials inside an address stay out of the export as well.
TEST_F(OpmlTest, ExportedAddressesLoseTheirUserAndPassword)
{
    ChannelNode *c = channel(tree.root(), QStringLiteral("Z hasłem"),
                             QStringLiteral("https://jan:tajne%40haslo@b.test:8080/rss?a=1@2"));
    c->channel()->link = QStringLiteral("http://jan:tajne@b.test/");
    const QByteArray bytes = OpmlBytes(tree);
    EXPECT_FALSE(bytes.contains("tajne")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("jan")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("xmlUrl=\"https://b.test:8080/rss?a=1@2\"")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("htmlUrl=\"http://b.test/\"")) << bytes.constData();
}

TEST_F(OpmlTest, ReadsTheShapesOtherReadersWrite)
{
    // OPML 1.0 with text only, no type, attribute names in other cases, a namespace,
    // an encoding declaration and a head.
    const QString path = write(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\n"
        "<!-- exported -->\n"
        "<opml version=\"1.0\" xmlns:x=\"http://example.test/ns\">\n"
        "  <head><title>Subskrypcje</title><dateCreated>Mon, 1 Jan 2024</dateCreated></head>\n"
        "  <body>\n"
        "    <outline text=\"Grupa \xb1\">\n"
        "      <outline text=\"Tylko text\" xmlUrl=\"http://t.test/rss\"/>\n"
        "      <outline title=\"Tytu\xb3\" text=\"ignored\" type=\"rss\" xmlurl=\"http://u.test/r\" "
        "htmlurl=\"http://u.test/\" x:extra=\"1\"/>\n"
        "      <outline text=\"Atom\" type=\"atom\" XMLURL=\"http://v.test/atom\" description=\"D\"/>\n"
        "    </outline>\n"
        "    <outline xmlUrl=\"http://noname.test/rss\"/>\n"
        "  </body>\n"
        "</opml>\n");
    const OpmlImportResult result = ImportOpml(path, tree, nullptr);
    EXPECT_EQ(result.channels, 4);
    EXPECT_EQ(result.groups, 1);
    EXPECT_EQ(outline(tree.root()).toStdString(),
              QString::fromUtf8("Grupa ą\n"
                                "  Tylko text <http://t.test/rss||>\n"
                                "  Tytuł <http://u.test/r|http://u.test/|>\n"
                                "  Atom <http://v.test/atom||D>\n"
                                "http://noname.test/rss <http://noname.test/rss||>\n")
                  .toStdString());

    // OPML 2.0 as written under a default namespace.
    ChannelTree other;
    ImportOpml(write("<opml xmlns=\"http://opml.org/spec2\" version=\"2.0\"><body>"
                     "<outline text=\"N\" type=\"rss\" xmlUrl=\"http://n.test/\"/></body></opml>",
                     "ns.opml"),
               other, nullptr);
    EXPECT_EQ(outline(other.root()).toStdString(), "N <http://n.test/||>\n");
}

TEST_F(OpmlTest, GoesUnderTheGivenGroupAndSkipsSubscribedAddresses)
{
    ChannelNode *target = tree.addNode(tree.root(), QStringLiteral("Target"), NodeKind::Group);
    channel(tree.root(), QStringLiteral("Have"), QStringLiteral("http://have.test/rss"));
    const QString path = write(
        "<opml version=\"2.0\"><body>"
        "<outline text=\"Have again\" xmlUrl=\"http://have.test/rss\"/>"
        "<outline text=\"New\" xmlUrl=\"http://new.test/rss\"/>"
        "<outline text=\"New twice\" xmlUrl=\"http://new.test/rss\"/>"
        "<outline text=\"Other case\" xmlUrl=\"http://HAVE.test/rss\"/>"
        "</body></opml>");
    const OpmlImportResult result = ImportOpml(path, tree, target);
    EXPECT_EQ(result.channels, 2);
    EXPECT_EQ(result.duplicates, 2);
    EXPECT_EQ(outline(target).toStdString(),
              "New <http://new.test/rss||>\nOther case <http://HAVE.test/rss||>\n");
    EXPECT_EQ(OpmlImportSummary(result).toStdString(),
              QString::fromUtf8("Dodano kanałów: 2, grup: 0. Pominięto już subskrybowanych: 2.")
                  .toStdString());
}

TEST_F(OpmlTest, AddressesNoChannelCanHaveAreSkippedAndCounted)
{
    const QString path = write(
        "<opml version=\"2.0\"><body>"
        "<outline text=\"Skrypt\" xmlUrl=\"javascript:alert(1)\"/>"
        "<outline text=\"Plik\" xmlUrl=\"file:///etc/passwd\">"
        "<outline text=\"Pod plikiem\" xmlUrl=\"https://pod.test/rss\"/></outline>"
        "<outline text=\"Dane\" xmlUrl=\"data:text/xml,&lt;rss/&gt;\"/>"
        "<outline text=\"FTP\" xmlUrl=\"ftp://ftp.test/rss\"/>"
        "<outline text=\"Względny\" xmlUrl=\"/feed.xml\"/>"
        "<outline text=\"Bez hosta\" xmlUrl=\"http:feed\"/>"
        "<outline text=\"Dobry\" xmlUrl=\" HTTP://dobry.test/rss \"/>"
        "</body></opml>");
    const OpmlImportResult result = ImportOpml(path, tree, nullptr);
    EXPECT_EQ(result.channels, 2);
    EXPECT_EQ(result.notChannels, 6);
    EXPECT_EQ(outline(tree.root()).toStdString(),
              "Pod plikiem <https://pod.test/rss||>\nDobry <HTTP://dobry.test/rss||>\n");
    EXPECT_EQ(OpmlImportSummary(result).toStdString(),
              QString::fromUtf8("Dodano kanałów: 2, grup: 0. Pominięto adresów, które nie są "
                                "kanałami: 6.")
                  .toStdString());
}

TEST_F(OpmlTest, ABadFileIsReportedAndChangesNothing)
{
    tree.addNode(tree.root(), QStringLiteral("Keep"), NodeKind::Group);
    const QString before = outline(tree.root());
    const std::function<void(const QByteArray &)> refused = [&](const QByteArray &bytes) {
        const QString path = write(bytes, "bad.opml");
        try {
            ImportOpml(path, tree, nullptr);
            ADD_FAILURE() << "accepted: " << bytes.toStdString();
        } catch (const OpmlError &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
    };
    refused("<opml><body><outline text=\"a\" xmlUrl=\"http://a\"><outline text=\"b\"></body></opml>");
    refused("<rss version=\"2.0\"><channel/></rss>");
    refused("<opml version=\"2.0\"><head/></opml>");
    refused("");
    EXPECT_THROW(ImportOpml(dir.filePath(QStringLiteral("none.opml")), tree, nullptr), OpmlError);
    EXPECT_EQ(outline(tree.root()), before);
}

} // namespace
