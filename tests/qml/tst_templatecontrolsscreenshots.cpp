#include "EditorPageTypes.h"
#include "ScreenshotView.h"
#include "WindowStyle.h"

#include <QDir>
#include <QTest>

namespace {

using ColourPoints = QList<std::pair<QPoint, QColor>>;

} // namespace

Q_DECLARE_METATYPE(ColourPoints)

// The design page's template browser, single-tooth shape menu and tooth picker as OpenGL draws
// them. Each shot is also written to the temporary folder to be looked at.
class TestTemplateControlsScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void panels_data();
    void panels();

private:
    ScreenshotView m_view;
};

void TestTemplateControlsScreenshots::initTestCase()
{
    prepareControlsWindow();
    registerEditorPageTypes();
    QVERIFY(m_view.show(QUrl(QStringLiteral("qrc:/screenshots/TemplateControlsScene.qml"))));
}

void TestTemplateControlsScreenshots::panels_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<ColourPoints>("expected");

    const QColor window(0x3b, 0x3b, 0x3b);
    const QColor panel(0x39, 0x39, 0x39);
    // The window under the modal panels' grey overlay at half opacity.
    const QColor dimmed((0x3b + 0x80) / 2, (0x3b + 0x80) / 2, (0x3b + 0x80) / 2);
    const QColor chip(0xf2, 0xf2, 0xf2);
    const QColor previewWell(0x26, 0x26, 0x26);
    const QColor toothButton(0x4a, 0x4a, 0x4a);
    const QColor accent(0x7b, 0xd1, 0xe5);

    // 560 x 420, centred: the collections in the panel over the dimmed window.
    QTest::newRow("browser") << QStringLiteral("browser")
                             << ColourPoints{{{228, 400}, panel},
                                             {{772, 200}, panel},
                                             {{700, 500}, panel},
                                             {{210, 400}, dimmed},
                                             {{790, 200}, dimmed},
                                             {{500, 60}, dimmed}};
    // The partner's collection: its two links in the accent colour at the foot of the panel.
    QTest::newRow("browser, partner's collection") << QStringLiteral("partners")
                                                   << ColourPoints{{{480, 510}, accent},
                                                                   {{560, 510}, accent},
                                                                   {{700, 300}, panel},
                                                                   {{210, 400}, dimmed}};
    // Three 48 x 64 chips from (48, 48), 6 apart, on the menu's background.
    QTest::newRow("shape menu") << QStringLiteral("shapeMenu")
                                << ColourPoints{{{51, 80}, chip},
                                                {{105, 108}, chip},
                                                {{200, 60}, chip},
                                                {{99, 80}, panel},
                                                {{500, 400}, window}};
    // The preview well above two rows of sixteen tooth buttons.
    QTest::newRow("picker") << QStringLiteral("picker")
                            << ColourPoints{{{500, 315}, previewWell},
                                            {{140, 300}, panel},
                                            {{459, 416}, toothButton},
                                            {{137, 466}, toothButton},
                                            {{100, 300}, dimmed}};
}

void TestTemplateControlsScreenshots::panels()
{
    QFETCH(QString, panel);
    QFETCH(ColourPoints, expected);

    QVariant shown;
    QVERIFY(QMetaObject::invokeMethod(m_view.view()->rootObject(), "showPanel", Q_RETURN_ARG(QVariant, shown),
                                      Q_ARG(QVariant, panel)));
    auto *object = shown.value<QObject *>();
    QVERIFY(object);
    if (object->property("opened").isValid())
        QTRY_VERIFY(object->property("opened").toBool());

    const auto mismatch = [&expected](const QImage &image) {
        for (const auto &[point, colour] : expected) {
            if (!nearColour(image.pixelColor(point), colour))
                return describeColour(point, image.pixelColor(point), colour);
        }
        return QByteArray();
    };
    // The panels fade in and load their images while they open.
    QImage image;
    const bool settled = QTest::qWaitFor([&] { return mismatch(image = m_view.grab()).isEmpty(); }, 5000);
    image.save(QDir::temp().filePath(QStringLiteral("glimora-templatecontrols-%1.png").arg(panel)));
    QVERIFY2(settled, mismatch(image).constData());
}

QTEST_MAIN(TestTemplateControlsScreenshots)

#include "tst_templatecontrolsscreenshots.moc"
