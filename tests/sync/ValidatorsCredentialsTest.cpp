// What data/validators.json keeps of a channel's address: never its user and password, and
// the file readable by the user alone.

#include "base/FileReplace.h"
#include "feed/TextOps.h"
#include "support/TestFiles.h"
#include "sync/ChannelValidators.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const QString Guid = QStringLiteral("{0A1B2C3D-0000-4000-8000-0000000C0DE5}");

TEST(ValidatorsCredentials, AddressesAreFiledWithoutCredentialsInAPrivateFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetPrivateFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("validators.json"));
    const QString url = QStringLiteral("https://jan:tajne@k.test/rss");
    {
        ChannelValidatorStore store(path);
        ASSERT_TRUE(store.remember(Guid, url, HttpValidators{"\"v1\"", QByteArray()}));
    }
    SetPrivateFolder(QString());
    const QByteArray bytes = readAll(path);
    EXPECT_FALSE(bytes.contains("tajne")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("https://k.test/rss")) << bytes.constData();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The channel still gets its conditions, and so does one stored by an older version
    // with the credentials in the file.
    ChannelValidatorStore again(path);
    EXPECT_EQ(again.conditionsFor(Guid, url).etag, QByteArray("\"v1\""));
    ASSERT_TRUE(writeAll(path, "{\"channels\":{\"" + Guid.toUtf8() +
                                   "\":{\"url\":\"https://jan:tajne@k.test/rss\","
                                   "\"etag\":\"\\\"v2\\\"\"}}}"));
    ChannelValidatorStore older(path);
    EXPECT_EQ(older.conditionsFor(Guid, url).etag, QByteArray("\"v2\""));
}

} // namespace
