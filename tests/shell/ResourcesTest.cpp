#include "Resources_rc.h"

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QResource>
#include <QtTest>

// The compiled-in application icon.
class ResourcesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        load_resources_rc();
        load_resources_rc(); // a second load changes nothing
    }

    void main_icon_has_six_sizes()
    {
        const QIcon icon(QStringLiteral(":/icons/main_icon"));
        QList<int> sides;
        for (const QSize& size : icon.availableSizes()) {
            QCOMPARE(size.width(), size.height());
            sides << size.width();
        }
        std::sort(sides.begin(), sides.end());
        QCOMPARE(sides, (QList<int>{16, 32, 48, 64, 128, 256}));
    }

    void main_icon_is_stored_uncompressed_as_ico()
    {
        const QResource resource(QStringLiteral(":/icons/main_icon"));
        QVERIFY(resource.isValid());
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
        QFile source(qEnvironmentVariable("TV_SOURCE_DIR") + QStringLiteral("/resources/main_icon.ico"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QCOMPARE(resource.uncompressedData(), bytes);
        QCOMPARE(QImageReader(QStringLiteral(":/icons/main_icon")).format(), QByteArray("ico"));
        // Header: reserved 0, type 1 (icon), six images; 32 bits per pixel each.
        QCOMPARE(bytes.left(6), QByteArray("\x00\x00\x01\x00\x06\x00", 6));
        for (int i = 0; i < 6; ++i) {
            const char* entry = bytes.constData() + 6 + 16 * i;
            QCOMPARE(int(uchar(entry[6])) | int(uchar(entry[7])) << 8, 32);
        }
    }
};

QTEST_MAIN(ResourcesTest)
#include "ResourcesTest.moc"
