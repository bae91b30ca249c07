#include "../support/IsolatedEnvironment.h"
#include "ScreenshotView.h"
#include "WindowStyle.h"
#include "casegallery/GalleryCases.h"
#include "casegallery/GalleryPageTypes.h"
#include "settingspage/ShellFakes.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

namespace {

const QColor pageBackground(0xfc, 0xfc, 0xfc);
const QColor cardFill(Qt::white);
const QColor cardBorder(0xcf, 0xcf, 0xcf);
const QColor accent(0x7b, 0xd1, 0xe5);
const QColor welcomeText(0x4a, 0x4a, 0x4a);
const QColor popoverTitleBar(0xf2, 0xf2, 0xf2);
const QColor ringTrack(0x3a, 0x3a, 0x3a);
// The page under the dialogs' grey overlay at half opacity.
const QColor dimmedPage((0xfc + 0x80) / 2, (0xfc + 0x80) / 2, (0xfc + 0x80) / 2);

QPoint scenePoint(const QQuickItem *item, double fx, double fy)
{
    return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
}

QQuickItem *contentOf(QObject *popup)
{
    return popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
}

} // namespace

class TestCaseGalleryScreenshots : public QObject
{
    Q_OBJECT

public:
    TestCaseGalleryScreenshots()
    {
        m_isolation.applyToThisProcess();
        IsolatedEnvironment::useProgramNames();
    }

private slots:
    void initTestCase();
    void cards_data();
    void cards();
    void welcomeView();
    void samplePopover();
    void downloadDialog();

private:
    QObject *page() const { return m_view.view()->rootObject()->property("page").value<QObject *>(); }
    QObject *documents() const { return m_view.view()->rootObject()->property("documents").value<QObject *>(); }
    QQuickItem *item(const QString &objectName) const
    {
        return findVisualItem(m_view.view()->rootObject(), objectName);
    }

    IsolatedEnvironment m_isolation;
    GalleryCases *m_cases = nullptr;
    ScreenshotView m_view;
};

void TestCaseGalleryScreenshots::initTestCase()
{
    prepareControlsWindow();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5.0"));
    registerGalleryPageTypes(QStringLiteral("qrc:/screenshots"));
    m_cases = new GalleryCases(this);
    qmlRegisterSingletonInstance("GlimoraTest", 1, 0, "GalleryCases", m_cases);
    m_cases->storeSetting(QStringLiteral("lastRunVersion"), QStringLiteral("3.5.0"));
    m_cases->reset();
    m_cases->add({{QStringLiteral("firstName"), QStringLiteral("Ann")},
                  {QStringLiteral("lastName"), QStringLiteral("Lee")},
                  {QStringLiteral("lastOpened"), 4000},
                  {QStringLiteral("storageType"), 1}});
    m_cases->add({{QStringLiteral("firstName"), QStringLiteral("Bob")},
                  {QStringLiteral("lastName"), QStringLiteral("Stone")},
                  {QStringLiteral("lastOpened"), 3000},
                  {QStringLiteral("storageType"), 1},
                  {QStringLiteral("local"), false}});
    m_cases->add({{QStringLiteral("firstName"), QStringLiteral("Dee")},
                  {QStringLiteral("lastName"), QStringLiteral("Ray")},
                  {QStringLiteral("lastOpened"), 2000}});

    const bool shown = m_view.show(QUrl(QStringLiteral("qrc:/screenshots/CaseGalleryScene.qml")), [](QQmlEngine *engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("ApplicationController"),
                                                  new FakeApplicationController(engine));
        engine->addImageProvider(QStringLiteral("gallery"), new FlatImageProvider);
    });
    QVERIFY(shown);
    QTRY_VERIFY(item(QStringLiteral("galleryItem2")));
}

void TestCaseGalleryScreenshots::cards_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QPointF>("fraction");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("page below the cards") << QStringLiteral("galleryGrid") << QPointF(0.5, 0.9) << pageBackground;
    QTest::newRow("inside a card") << QStringLiteral("galleryItem0") << QPointF(0.97, 0.15) << cardFill;
    QTest::newRow("card border, left") << QStringLiteral("galleryItem0") << QPointF(0.0, 0.5) << cardBorder;
    QTest::newRow("picture ring, top") << QStringLiteral("pictureRing") << QPointF(0.5, 0.005) << accent;
    QTest::newRow("picture ring, left") << QStringLiteral("pictureRing") << QPointF(0.005, 0.5) << accent;
    // The picture's centre, 12 in and 46 across in a card of 368 by 108, of the case kept here.
    QTest::newRow("picture") << QStringLiteral("galleryItem2") << QPointF(58.0 / 368, 0.5) << FlatImageProvider::colour;
    QTest::newRow("New Case button") << QStringLiteral("nextButton") << QPointF(0.05, 0.5) << accent;
}

void TestCaseGalleryScreenshots::cards()
{
    QFETCH(QString, item);
    QFETCH(QPointF, fraction);
    QFETCH(QColor, colour);

    const QPoint point = m_view.pointIn(item, fraction.x(), fraction.y());
    QVERIFY2(point.x() >= 0, qPrintable(item));
    // Cards scale in over 250 ms.
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(m_view.grab().pixelColor(point), colour),
                              describeColour(point, m_view.grab().pixelColor(point), colour).constData(), 5000);
}

// The cloud symbol of a cloud case in the accent colour, and of a local case without it.
void TestCaseGalleryScreenshots::welcomeView()
{
    const QImage withCards = m_view.grab();
    const QQuickItem *cloudOfCloudCase = findVisualItem(item(QStringLiteral("galleryItem0")), QStringLiteral("cloudSymbol"));
    const QQuickItem *cloudOfLocalCase = findVisualItem(item(QStringLiteral("galleryItem2")), QStringLiteral("cloudSymbol"));
    QVERIFY(cloudOfCloudCase && cloudOfLocalCase);
    QVERIFY(rectHolds(withCards, sceneRect(cloudOfCloudCase), accent));
    QVERIFY(!rectHolds(withCards, sceneRect(cloudOfLocalCase), accent));

    m_cases->reset();
    const QQuickItem *welcome = item(QStringLiteral("welcomeView"));
    QVERIFY(welcome);
    QTRY_VERIFY(welcome->isVisible());
    QTRY_VERIFY(!item(QStringLiteral("galleryItem0")));
    const QImage image = m_view.grab();
    QVERIFY(rectHolds(image, sceneRect(item(QStringLiteral("welcomeText"))), welcomeText));
    QVERIFY(rectHolds(image, sceneRect(item(QStringLiteral("sampleLink"))), accent));
    const QPoint besides = scenePoint(welcome, 0.5, 0) - QPoint(0, 40);
    QVERIFY2(nearColour(image.pixelColor(besides), pageBackground),
             describeColour(besides, image.pixelColor(besides), pageBackground).constData());
}

// White content under the grey title bar; the failure view over the list. Read from the
// screen, as the user sees it: the popover is a window of its own, drawn with the main window's
// OpenGL context.
void TestCaseGalleryScreenshots::samplePopover()
{
    QByteArray mismatch;
    // The popover closes, and goes, when it loses the focus: a window that another program
    // shows meanwhile takes it, and the popover is opened again. The screen is read, not the
    // popover's own frame, since a popover the screen never showed is the fault looked for.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QVariant opened;
        QVERIFY(QMetaObject::invokeMethod(page(), "openSamplePopover", Q_RETURN_ARG(QVariant, opened)));
        const QPointer<QQuickWindow> popover = qobject_cast<QQuickWindow *>(opened.value<QObject *>());
        QVERIFY(popover);
        if (!QTest::qWaitForWindowExposed(popover) && !popover)
            continue;
        QObject *samples = popover->property("samples").value<QObject *>();
        QVERIFY(samples);
        QMetaObject::invokeMethod(samples, "errorLoading");

        QQuickItem *list = findVisualItem(popover->contentItem(), QStringLiteral("sampleList"));
        const QQuickItem *networkError = findVisualItem(popover->contentItem(), QStringLiteral("networkError"));
        QVERIFY(list && networkError);
        QVERIFY(networkError->isVisible());
        const QList<std::pair<QPoint, QColor>> expected{
            {scenePoint(list, 0.05, 0.05), Qt::white},
            {scenePoint(list, 0.95, 0.95), Qt::white},
            {QPoint(popover->width() / 2 + 100, 6), popoverTitleBar},
        };
        const QRect errorRect = sceneRect(networkError);
        const auto shown = [&] {
            if (!popover) {
                mismatch = "the popover closed";
                return false;
            }
            const QImage image =
                popover->screen()->grabWindow(0, popover->x(), popover->y(), popover->width(), popover->height()).toImage();
            for (const auto &[point, colour] : expected) {
                if (!nearColour(image.pixelColor(point), colour)) {
                    mismatch = describeColour(point, image.pixelColor(point), colour);
                    // What the screen shows there may be another program's window over it.
                    popover->raise();
                    return false;
                }
            }
            // The bold failure text is dark on the white view.
            mismatch = "no dark failure text";
            return rectHolds(image, errorRect, QColor(0x2f, 0x2f, 0x2f));
        };
        if (QTest::qWaitFor(shown, 15000)) {
            popover->close();
            return;
        }
        if (popover)
            break;
    }
    QFAIL(mismatch.constData());
}

// A cloud download three files in ten: the white dialog over the dimmed page, the ring's grey
// track and its accent fill three tenths of the way round.
void TestCaseGalleryScreenshots::downloadDialog()
{
    QVERIFY(QMetaObject::invokeMethod(documents(), "caseDownloadStarted"));
    QVERIFY(QMetaObject::invokeMethod(documents(), "caseDownloadProgress", Q_ARG(int, 3), Q_ARG(int, 10)));
    QObject *dialog = page()->property("downloadDialog").value<QObject *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    const QQuickItem *ring = findVisualItem(contentOf(dialog), QStringLiteral("progressRing"));
    const QQuickItem *track = findVisualItem(contentOf(dialog), QStringLiteral("progressTrack"));
    QVERIFY(ring && track);

    const int left = (1000 - 336) / 2;
    const int top = (800 - 440) / 2;
    QImage image;
    // The dialog fades in over 200 ms.
    QTRY_VERIFY_WITH_TIMEOUT((image = m_view.grab(), nearColour(image.pixelColor(left + 8, top + 220), Qt::white)), 5000);
    const QList<std::pair<QPoint, QColor>> expected{
        {{left + 8, top + 220}, Qt::white},
        {{left - 8, top + 220}, dimmedPage},
        {{left + 336 + 8, top + 220}, dimmedPage},
        // Three tenths of the way round from the top: filled at three o'clock, not at six or nine.
        {scenePoint(track, 0.985, 0.5), accent},
        {scenePoint(track, 0.5, 0.985), ringTrack},
        {scenePoint(track, 0.015, 0.5), ringTrack},
    };
    for (const auto &[point, colour] : expected)
        QVERIFY2(nearColour(image.pixelColor(point), colour), describeColour(point, image.pixelColor(point), colour).constData());
    // "3 of 10 files" is written in the dialog's grey, readable on its white.
    const QQuickItem *label = findVisualItem(contentOf(dialog), QStringLiteral("progTextInfoLabel"));
    QVERIFY(label);
    QVERIFY(rectHolds(image, sceneRect(label), QColor(0x5e, 0x5e, 0x5e)));
}

QTEST_MAIN(TestCaseGalleryScreenshots)

#include "tst_casegalleryscreenshots.moc"
