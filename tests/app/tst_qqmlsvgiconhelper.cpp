/*
 * Tests QQmlSvgIconHelper, which renders an SVG icon to a tinted PNG in a cache folder and writes
 * the file's URL into a target property. Most tests fill a helper through complete(), then look at
 * the target's URL, the files in the cache and the log. The cache file's name is derived from the
 * inputs, so equal inputs share a file and changed ones make another. init() empties the cache and
 * starts a new log before each test, which the counts of files and lines depend on.
 */
#include "../support/IsolatedEnvironment.h"
#include "../support/LogRecorder.h"
#include "QQmlSvgIconHelper.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

// One set of helper inputs for the data rows. Rows fill it by position, so the order of the fields
// matters, and fields left out keep these defaults: IconInputs{icon, 0} has both ratios 1 and a
// transparent colour.
struct IconInputs
{
    QString icon;
    int size = 0;
    double horizontalRatio = 1.0;
    double verticalRatio = 1.0;
    QColor color = Qt::transparent;
};

// The image property a helper writes, with a value of its own beforehand.
class IconTarget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl source MEMBER source)

public:
    // A value that the helper would not produce, which tells "left alone" apart from "cleared" (an
    // empty URL) and "rendered" (a file in the cache).
    QUrl source = QUrl(QStringLiteral("file:///earlier.png"));
};

// Notes the target's source at each change signal of a helper's property, to show what the
// signal's receivers see.
class SourceAtSignal : public QObject
{
    Q_OBJECT

public:
    // Finds the change signal through the property's name, so that data rows can name properties.
    // An unknown property, or one without a change signal, gives an invalid method and leaves
    // connected false; tests check it before relying on seen. Helper and recorder share a thread,
    // so record() runs during the emission itself.
    SourceAtSignal(const QObject *helper, const char *property, const IconTarget *target)
        : m_target(target)
    {
        const QMetaObject *meta = helper->metaObject();
        const QMetaMethod changed = meta->property(meta->indexOfProperty(property)).notifySignal();
        const QMetaMethod record = staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
        connected = bool(QObject::connect(helper, changed, this, record));
    }

    bool connected = false;
    // One entry per emission, so the size is also the number of signals.
    QList<QUrl> seen;

public slots:
    void record() { seen.append(m_target->source); }

private:
    // Not owned; the target has to outlive this object.
    const IconTarget *m_target;
};

// The macro specializes a Qt template and so has to stand at global scope, after the complete type
// and outside the unnamed namespace below.
Q_DECLARE_METATYPE(IconInputs)

namespace {

// The cache folder under the test's own home, for the program's name.
QString cacheFolder()
{
    return QDir::homePath() + QStringLiteral("/.CachedSvgIcon/Glimora");
}

// Plain file names without subfolders. A cache folder that does not exist gives an empty list, the
// same as an empty one.
QStringList cachedFiles()
{
    return QDir(cacheFolder()).entryList(QDir::Files);
}

// The helper's name of an icon of tests/data/icons: its path from the program's folder, where
// the helper looks for icons.
QString fixtureIcon(const QString &name)
{
    const QString svg = QFINDTESTDATA(QStringLiteral("data/icons/") + name + QStringLiteral(".svg"));
    // The helper takes names without their suffix, so the four characters of ".svg" are cut off.
    // An icon that was not found gives an empty string, which init() checks for.
    return svg.isEmpty() ? QString() : QDir(QCoreApplication::applicationDirPath()).relativeFilePath(svg.chopped(4));
}

// Builds the helper as QML does: values while it is not ready, then the target, then complete.
void complete(QQmlSvgIconHelper &helper, IconTarget &target, const IconInputs &inputs)
{
    helper.classBegin();
    helper.setIcon(inputs.icon);
    helper.setSize(inputs.size);
    helper.setHorizontalRatio(inputs.horizontalRatio);
    helper.setVerticalRatio(inputs.verticalRatio);
    helper.setColor(inputs.color);
    helper.setTarget(QQmlProperty(&target, QStringLiteral("source")));
    helper.componentComplete();
}

// Puts a recognizable file in the cache: it is 2 by 2 pixels in one colour, unlike a rendered
// icon. Missing folders are created, and false means that nothing usable was written.
bool writePng(const QString &path, const QColor &color)
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(color);
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "PNG");
}

// Half transparent pixels lose a little to rounding in 8-bit channels, so exact equality would be
// too strict for them.
bool nearlyEqual(int a, int b)
{
    return std::abs(a - b) <= 2;
}

} // namespace

class TestQQmlSvgIconHelper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void incompleteInputsClearTheImage_data();
    void incompleteInputsClearTheImage();
    void nothingHappensBeforeCompletion();
    void cacheFileNaming_data();
    void cacheFileNaming();
    void rendersAndTints_data();
    void rendersAndTints();
    void cachedIconIsReused();
    void missingSvgWarnsAndClears();
    void invalidSvgGivesNoImage();
    void unwritableCacheGivesNoImage();
    void changeRefreshesBeforeItsSignal_data();
    void changeRefreshesBeforeItsSignal();
    void sameValueChangesNothing_data();
    void sameValueChangesNothing();
    void valueSourceInQml();

private:
    // Optional, so that init() can start a new recording for each test and cleanup() can end it;
    // lines from one test never count in the next.
    std::optional<LogRecorder> m_log;
};

void TestQQmlSvgIconHelper::init()
{
    // Succeeds also when the folder does not exist yet.
    QVERIFY(QDir(cacheFolder()).removeRecursively());
    // Without this check a missing fixture would give an empty icon name, and tests that expect a
    // cleared image would pass for the wrong reason.
    QVERIFY(!fixtureIcon(QStringLiteral("tinted")).isEmpty());
    m_log.emplace();
}

void TestQQmlSvgIconHelper::cleanup()
{
    m_log.reset();
}

// In each row a single input is unusable while the others would render, so the clearing can be
// traced to that input.
void TestQQmlSvgIconHelper::incompleteInputsClearTheImage_data()
{
    QTest::addColumn<IconInputs>("inputs");
    const QString icon = fixtureIcon(QStringLiteral("tinted"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("size 0") << IconInputs{icon, 0};
    QTest::newRow("negative size") << IconInputs{icon, -16};
    QTest::newRow("empty icon") << IconInputs{QString(), 16};
    QTest::newRow("horizontal ratio 0") << IconInputs{icon, 16, 0.0, 1.0};
    QTest::newRow("vertical ratio 0") << IconInputs{icon, 16, 1.0, 0.0};
    QTest::newRow("negative ratio") << IconInputs{icon, 16, -1.0, 1.0};
    // NaN compares false with every number, so a test such as "ratio <= 0" alone would let it
    // through.
    QTest::newRow("NaN ratio") << IconInputs{icon, 16, 1.0, nan};
    // 16 * 0.05 is 0.8, which becomes 0 when truncated to whole pixels: the ratio is positive but
    // the image would have no width.
    QTest::newRow("edge truncated to nothing") << IconInputs{icon, 16, 0.05, 1.0};
    // No whole number of pixels corresponds to an infinite edge.
    QTest::newRow("infinite ratio") << IconInputs{icon, 16, infinity, 1.0};
}

void TestQQmlSvgIconHelper::incompleteInputsClearTheImage()
{
    QFETCH(IconInputs, inputs);
    QQmlSvgIconHelper helper;
    IconTarget target;
    complete(helper, target, inputs);
    // The earlier value has to be replaced by an empty URL, not left standing. Such inputs are
    // also no reason for a warning or a cache file.
    QCOMPARE(target.source, QUrl());
    QVERIFY(cachedFiles().isEmpty());
    QVERIFY(m_log->lines().isEmpty());
}

void TestQQmlSvgIconHelper::nothingHappensBeforeCompletion()
{
    // classBegin() is not called here, so the helper has to hold back from its construction on
    // until componentComplete().
    QQmlSvgIconHelper helper;
    IconTarget target;
    helper.setTarget(QQmlProperty(&target, QStringLiteral("source")));
    helper.setIcon(fixtureIcon(QStringLiteral("tinted")));
    helper.setSize(16);
    helper.setColor(Qt::red);
    QCOMPARE(target.source, QUrl(QStringLiteral("file:///earlier.png")));
    QVERIFY(cachedFiles().isEmpty());

    // Only the complete inputs are rendered, none of the ones on the way there.
    helper.componentComplete();
    QVERIFY(target.source.isLocalFile());
    // A rendering between setSize() and setColor() would have left a second file, since the colour
    // is part of the file's name.
    QCOMPARE(cachedFiles().size(), 1);
}

// The key consists of the icon, the colour and the two edges after the ratios are applied. Size 16
// with ratios 2 and 1 gives width 32 and height 16; size 10 with a vertical ratio of 1.59 gives
// 15.9, cut to 15. A changed key would orphan the files already cached by users.
void TestQQmlSvgIconHelper::cacheFileNaming_data()
{
    QTest::addColumn<IconInputs>("inputs");
    QTest::addColumn<QString>("digest");

    // The MD5 digests of the keys, written out: "icons/close?color=#ff0000&width=24&height=24".
    const QString close = QStringLiteral("icons/close");
    QTest::newRow("red") << IconInputs{close, 24, 1.0, 1.0, Qt::red} << "aeb6f498cec300d2a959c568e6cf9a50";
    // "icons/close?color=none&width=24&height=24"
    QTest::newRow("invalid colour") << IconInputs{close, 24, 1.0, 1.0, QColor()} << "30fd2ecae4795a4104bb0e00b6e1e0b2";
    // "icons/close?color=#000000&width=24&height=24"
    QTest::newRow("default transparent") << IconInputs{close, 24} << "8136278f380c4c1db8505bc2b450bef3";
    // "icons/close?color=#ff0000&width=32&height=16"
    QTest::newRow("horizontal ratio 2") << IconInputs{close, 16, 2.0, 1.0, Qt::red} << "8ed86112fd67461f14f1200c10b7292b";
    // "icons/close?color=#abcdef&width=10&height=15": lower-case digits, edges truncated
    QTest::newRow("upper-case colour, truncated edge")
        << IconInputs{close, 10, 1.0, 1.59, QColor(QStringLiteral("#ABCDEF"))} << "3656b586b8e8b82a3c86b36d7e899474";
    // "icons/close?color=#0080ff&width=15&height=10": the colour's alpha is not in the name
    QTest::newRow("colour with alpha") << IconInputs{close, 10, 1.5, 1.0, QColor(0, 0x80, 0xff, 0x40)}
                                       << "af4fb63ba44d9ac76b490705203541a5";
}

void TestQQmlSvgIconHelper::cacheFileNaming()
{
    QFETCH(IconInputs, inputs);
    QFETCH(QString, digest);
    // A PNG already in the cache under the expected name is taken as it is; under any other
    // name the helper would look for an SVG that is not there and warn.
    const QString cached = cacheFolder() + u'/' + digest + QStringLiteral(".png");
    QVERIFY(writePng(cached, Qt::blue));

    QQmlSvgIconHelper helper;
    IconTarget target;
    complete(helper, target, inputs);
    QCOMPARE(target.source, QUrl::fromLocalFile(cached));
    // Still blue, so the helper neither rendered over the file nor changed it.
    QCOMPARE(QImage(cached).pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(cachedFiles().size(), 1);
    QVERIFY(m_log->lines().isEmpty());
}

void TestQQmlSvgIconHelper::rendersAndTints_data()
{
    QTest::addColumn<IconInputs>("inputs");
    QTest::addColumn<QSize>("imageSize");
    // The colour of the icon's opaque and half transparent regions; the third is empty.
    QTest::addColumn<QColor>("expected");

    const QString icon = fixtureIcon(QStringLiteral("tinted"));
    // The icon's own colour, expected wherever no tint is applied.
    const QColor original(0x33, 0x66, 0x99);
    QTest::newRow("red tint") << IconInputs{icon, 16, 1.0, 1.0, Qt::red} << QSize(16, 16) << QColor(Qt::red);
    // The tint takes only red, green and blue from the colour; an alpha of 0x40 must not make the
    // icon fainter.
    QTest::newRow("the colour's alpha is not used")
        << IconInputs{icon, 16, 1.0, 1.0, QColor(0, 0xff, 0, 0x40)} << QSize(16, 16) << QColor(Qt::green);
    QTest::newRow("invalid colour") << IconInputs{icon, 16, 1.0, 1.0, QColor()} << QSize(16, 16) << original;
    // Here the colour keeps its transparent default. A tint using its black components would show,
    // so the original colour proves that none was applied.
    QTest::newRow("transparent colour") << IconInputs{icon, 16} << QSize(16, 16) << original;
    QTest::newRow("horizontal ratio 2") << IconInputs{icon, 16, 2.0, 1.0, Qt::red} << QSize(32, 16)
                                        << QColor(Qt::red);
    // 10 * 1.55 is 15.5, cut to 15.
    QTest::newRow("vertical ratio truncated") << IconInputs{icon, 10, 1.0, 1.55, Qt::red} << QSize(10, 15)
                                              << QColor(Qt::red);
}

void TestQQmlSvgIconHelper::rendersAndTints()
{
    QFETCH(IconInputs, inputs);
    QFETCH(QSize, imageSize);
    QFETCH(QColor, expected);

    QQmlSvgIconHelper helper;
    IconTarget target;
    complete(helper, target, inputs);
    QVERIFY(target.source.isLocalFile());
    const QString file = target.source.toLocalFile();
    QCOMPARE(QFileInfo(file).path(), cacheFolder());
    QVERIFY(file.endsWith(QLatin1String(".png")));
    QCOMPARE(cachedFiles().size(), 1);

    const QImage image(file);
    QCOMPARE(image.size(), imageSize);
    const int w = image.width();
    const int h = image.height();
    // One sample from the middle of each region: the left half is opaque, the upper right quarter
    // half transparent and the lower right quarter empty. In a 16 by 16 image these are (4, 8),
    // (12, 4) and (12, 12); as fractions of the size they also fit stretched images.
    const QColor opaque = image.pixelColor(w / 4, h / 2);
    const QColor half = image.pixelColor(3 * w / 4, h / 4);
    const QColor empty = image.pixelColor(3 * w / 4, 3 * h / 4);
    QCOMPARE(opaque, expected);
    // Half of 255 is about 128. Tinting has to replace the colour and keep this alpha.
    QVERIFY2(nearlyEqual(half.alpha(), 128), qPrintable(half.name(QColor::HexArgb)));
    QVERIFY2(nearlyEqual(half.red(), expected.red()) && nearlyEqual(half.green(), expected.green())
                 && nearlyEqual(half.blue(), expected.blue()),
             qPrintable(half.name(QColor::HexArgb)));
    QCOMPARE(empty.alpha(), 0);
    QVERIFY(m_log->lines().isEmpty());
}

void TestQQmlSvgIconHelper::cachedIconIsReused()
{
    const IconInputs inputs{fixtureIcon(QStringLiteral("tinted")), 16, 1.0, 1.0, Qt::red};
    QQmlSvgIconHelper first;
    IconTarget firstTarget;
    complete(first, firstTarget, inputs);
    const QString file = firstTarget.source.toLocalFile();
    QVERIFY(QFile::exists(file));

    // Marked, so that a second rendering would show: the second helper takes the file as it is.
    QVERIFY(writePng(file, Qt::blue));
    QQmlSvgIconHelper second;
    IconTarget secondTarget;
    complete(second, secondTarget, inputs);
    // Equal inputs lead to the same key and so to the same URL, and the blue pixel below shows
    // that the file was not rendered again.
    QCOMPARE(secondTarget.source, firstTarget.source);
    QCOMPARE(QImage(file).pixelColor(0, 0), QColor(Qt::blue));
    QCOMPARE(cachedFiles().size(), 1);

    // Another colour is another file.
    second.setColor(Qt::green);
    QVERIFY(secondTarget.source.isLocalFile());
    QVERIFY(secondTarget.source != firstTarget.source);
    QCOMPARE(cachedFiles().size(), 2);
}

void TestQQmlSvgIconHelper::missingSvgWarnsAndClears()
{
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/icons/missing-icon.svg");
    // The message contains the full path, which shows how it is put together: the program's
    // folder, the icon's name and ".svg".
    const QString message = QStringLiteral(">>> QmlSvgIconHelper : Can't render \"%1\" , no such file !").arg(source);
    // Has to be announced before the helper runs. The test also fails if the message does not
    // come, and the recorder still sees it, as the last check shows.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));

    QQmlSvgIconHelper helper;
    IconTarget target;
    complete(helper, target, IconInputs{QStringLiteral("icons/missing-icon"), 16, 1.0, 1.0, Qt::red});
    QCOMPARE(target.source, QUrl());
    QVERIFY(cachedFiles().isEmpty());
    QCOMPARE(m_log->lines(), QStringList{message});
}

// A file that exists but cannot be read as SVG clears the target without a log line, unlike a
// missing file, which warns.
void TestQQmlSvgIconHelper::invalidSvgGivesNoImage()
{
    QQmlSvgIconHelper helper;
    IconTarget target;
    complete(helper, target, IconInputs{fixtureIcon(QStringLiteral("broken")), 16, 1.0, 1.0, Qt::red});
    QCOMPARE(target.source, QUrl());
    QVERIFY(cachedFiles().isEmpty());
    QVERIFY(m_log->lines().isEmpty());

    // The shared renderer is not left broken for the next icon.
    helper.setIcon(fixtureIcon(QStringLiteral("tinted")));
    QVERIFY(target.source.isLocalFile());
    // (4, 8) lies in the opaque left half of the 16 by 16 image.
    QCOMPARE(QImage(target.source.toLocalFile()).pixelColor(4, 8), QColor(Qt::red));
}

void TestQQmlSvgIconHelper::unwritableCacheGivesNoImage()
{
    // A file where the cache folder belongs: no PNG can be saved, and no URL of one is given.
    QVERIFY(QDir().mkpath(QFileInfo(cacheFolder()).path()));
    QFile blocker(cacheFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A failing check leaves the function early, so the removal is tied to the scope. A blocker
    // left behind would take the cache away from the tests that follow. The guard refers to
    // blocker and therefore has to be declared after it.
    const auto removeBlocker = qScopeGuard([&blocker] { blocker.remove(); });

    // Only the beginning of the warning is fixed; what follows may vary.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The icon cache file could not be written")));
    QQmlSvgIconHelper helper;
    IconTarget target;
    complete(helper, target, IconInputs{fixtureIcon(QStringLiteral("tinted")), 16, 1.0, 1.0, Qt::red});
    QCOMPARE(target.source, QUrl());
}

// Each value differs from the inputs the test starts with (size 16, ratios 1, red), so each counts
// as a change. The last column tells whether the new inputs still give an image or clear it.
void TestQQmlSvgIconHelper::changeRefreshesBeforeItsSignal_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("rendered");

    QTest::newRow("size") << QByteArray("size") << QVariant(24) << true;
    QTest::newRow("vertical ratio") << QByteArray("verticalRatio") << QVariant(2.0) << true;
    QTest::newRow("horizontal ratio") << QByteArray("horizontalRatio") << QVariant(0.5) << true;
    QTest::newRow("color") << QByteArray("color") << QVariant(QColor(Qt::green)) << true;
    QTest::newRow("icon") << QByteArray("icon") << QVariant(QString()) << false;
    QTest::newRow("size to 0") << QByteArray("size") << QVariant(0) << false;
}

void TestQQmlSvgIconHelper::changeRefreshesBeforeItsSignal()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(bool, rendered);

    QQmlSvgIconHelper helper;
    IconTarget target;
    complete(helper, target, IconInputs{fixtureIcon(QStringLiteral("tinted")), 16, 1.0, 1.0, Qt::red});
    const QUrl before = target.source;
    QVERIFY(before.isLocalFile());

    // Connected after completion, so that only the change under test is recorded.
    SourceAtSignal atSignal(&helper, property.constData(), &target);
    QVERIFY(atSignal.connected);
    // setProperty() returns false for an unknown property or an unsuitable value, which would
    // otherwise look like a missing signal.
    QVERIFY(helper.setProperty(property.constData(), value));

    QCOMPARE(atSignal.seen.size(), 1);
    // Equal to the final URL, so the target was already up to date when the signal's receivers
    // ran. Refreshing after the signal would have recorded the old URL.
    QCOMPARE(atSignal.seen.constFirst(), target.source);
    QCOMPARE(target.source.isLocalFile(), rendered);
    QVERIFY(target.source != before);
}

// Four rows repeat the value that the helper already has; the last column is the number of signals
// expected from two further settings.
void TestQQmlSvgIconHelper::sameValueChangesNothing_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("emissions");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("size") << QByteArray("size") << QVariant(16) << 0;
    QTest::newRow("vertical ratio") << QByteArray("verticalRatio") << QVariant(1.0) << 0;
    QTest::newRow("color") << QByteArray("color") << QVariant(QColor(Qt::red)) << 0;
    QTest::newRow("icon") << QByteArray("icon") << QVariant(fixtureIcon(QStringLiteral("tinted"))) << 0;
    // NaN never equals itself: each setting counts as a change, and writes the empty image again.
    QTest::newRow("NaN ratio") << QByteArray("horizontalRatio") << QVariant(nan) << 2;
}

void TestQQmlSvgIconHelper::sameValueChangesNothing()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(int, emissions);

    QQmlSvgIconHelper helper;
    IconTarget target;
    complete(helper, target, IconInputs{fixtureIcon(QStringLiteral("tinted")), 16, 1.0, 1.0, Qt::red});
    // Brings the helper to the row's value before anything is counted. This matters for NaN, which
    // differs from the starting ratio of 1.
    QVERIFY(helper.setProperty(property.constData(), value));
    const QUrl marker(QStringLiteral("file:///marker.png"));
    // Written behind the helper's back, so that any later write to the target shows, even of a URL
    // it had written before.
    target.source = marker;

    SourceAtSignal atSignal(&helper, property.constData(), &target);
    QVERIFY(atSignal.connected);
    QVERIFY(helper.setProperty(property.constData(), value));
    QVERIFY(helper.setProperty(property.constData(), value));
    QCOMPARE(atSignal.seen.size(), emissions);
    // Without a change the marker survives. With NaN the helper writes again, and as the ratio is
    // unusable it writes the empty URL.
    QCOMPARE(target.source, emissions == 0 ? marker : QUrl());
}

// Uses the helper the way QML does, with "on source": the engine hands it the property as its
// target and calls the begin and complete steps that other tests call by hand.
void TestQQmlSvgIconHelper::valueSourceInQml()
{
    qmlRegisterType<QQmlSvgIconHelper>("GlimoraTest", 1, 0, "SvgIcon");
    QQmlEngine engine;
    // Has to be set before the component is created, because the icon binding reads it then.
    engine.rootContext()->setContextProperty(QStringLiteral("iconName"), fixtureIcon(QStringLiteral("tinted")));
    QQmlComponent component(&engine);
    component.setData("import QtQml\n"
                      "import GlimoraTest\n"
                      "QtObject {\n"
                      "    property url source\n"
                      "    property int iconSize: 16\n"
                      "    SvgIcon on source { icon: iconName; size: iconSize; horizontalRatio: 2; color: \"red\" }\n"
                      "}\n",
                      QUrl());
    const std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));

    // One rendering at completion, of the complete inputs.
    const QUrl source = root->property("source").toUrl();
    QVERIFY(source.isLocalFile());
    QCOMPARE(cachedFiles().size(), 1);
    // Size 16 with a horizontal ratio of 2 gives 32 by 16.
    QCOMPARE(QImage(source.toLocalFile()).size(), QSize(32, 16));

    // The binding passes the new size to the helper during this call, so the image can be checked
    // without waiting: 8 * 2 by 8. The file for the former size stays in the cache, which makes
    // two.
    QVERIFY(root->setProperty("iconSize", 8));
    QCOMPARE(QImage(root->property("source").toUrl().toLocalFile()).size(), QSize(16, 8));
    QCOMPARE(cachedFiles().size(), 2);
}

GLIMORA_ISOLATED_TEST_MAIN(TestQQmlSvgIconHelper, QGuiApplication)

#include "tst_qqmlsvgiconhelper.moc"
