/*
 * Checks a list model that shows the design layers of a scene's active content layer and can
 * switch a layer on or off. The rows follow the scene as layers are removed or another content
 * layer becomes active. Switching a layer off makes its strokes transparent, switching it on gives
 * them their colour back, and either way one dataChanged is sent. Each test puts its model over
 * the scene that init() builds. The test object's pointers alone keep that scene alive, so
 * cleanup() ends it, which one test also uses in the middle of its run.
 */
#include "controllers/models/GMLayersModel.h"

#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/Stroke.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

class TestGMLayersModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rowsAreTheDesignLayersOfTheActiveContentLayer();
    void setLayerActiveMakesEveryStrokeTransparent();
    void changesOutsideTheRowsAreRefused();
    void aSceneThatIsGoneHasNoRows();

private:
    // A content layer with two design layers around its guides layer, the first with two
    // strokes; and a second content layer.
    std::shared_ptr<Scene> m_scene;
    std::shared_ptr<ContentLayer> m_content;
    std::shared_ptr<ContentLayer> m_bareContent;
    QList<std::shared_ptr<DesignLayer>> m_layers;
    QList<std::shared_ptr<Stroke>> m_strokes;
};

void TestGMLayersModel::init()
{
    m_scene = std::make_shared<Scene>();
    m_content = std::make_shared<ContentLayer>();
    m_bareContent = std::make_shared<ContentLayer>();
    m_scene->addContentLayer(m_content);
    m_scene->addContentLayer(m_bareContent);

    m_layers.append(m_content->addDesignLayer());
    // Asked for between the two design layers, so that a child of another type lies among them and
    // the rows have to skip it.
    QVERIFY(m_content->guidesLayer());
    m_layers.append(m_content->addDesignLayer());
    for (int i = 0; i < 2; ++i) {
        m_strokes.append(std::make_shared<Stroke>());
        m_layers.first()->addChild(m_strokes.last());
    }
    // This stroke stays out of m_strokes, which holds the first layer's only. With it the tests
    // can tell that switching the first layer leaves the second one's strokes alone.
    m_layers.last()->addChild(std::make_shared<Stroke>());

    // Activation comes after the layers are added: a content layer without a design layer gets one
    // when activated, and the count below would then be 3.
    m_scene->setActiveContentLayer(m_content);
    QCOMPARE(m_content->designLayerCount(), 2);
}

// The lists are emptied along with the pointers because init() appends: when a test calls init() a
// second time, old layers would otherwise stay in front of the new ones.
void TestGMLayersModel::cleanup()
{
    m_strokes.clear();
    m_layers.clear();
    m_bareContent.reset();
    m_content.reset();
    m_scene.reset();
}

void TestGMLayersModel::rowsAreTheDesignLayersOfTheActiveContentLayer()
{
    GMLayersModel model({m_scene});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.value(257), "id");
    QCOMPARE(names.value(261), "isActive");
    QCOMPARE(names.value(262), "isLocked");
    QCOMPARE(names.value(Qt::ToolTipRole), "toolTip");

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 1);
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = model.index(row, 0);
        QVERIFY(!model.parent(index).isValid());
        QCOMPARE(model.rowCount(index), 0);
        QCOMPARE(model.data(index, GMLayersModel::IdRole).toUInt(), m_layers.at(row)->elementId());
        QCOMPARE(model.data(index, GMLayersModel::NameRole).toString(), QStringLiteral("Design"));
        QCOMPARE(model.data(index, GMLayersModel::IsActiveRole).toBool(), true);
        // These roles are known to the model but hold no value, so each gives an invalid variant.
        for (const int role : {GMLayersModel::PreviewRole, GMLayersModel::OpacityRole,
                               GMLayersModel::IsLockedRole, GMLayersModel::ToolTipRole})
            QVERIFY(!model.data(index, role).isValid());
    }
    QVERIFY(!model.index(2, 0).isValid());

    // The rows follow the scene's active content layer. Activating a content layer gives it a
    // design layer when it has none.
    m_scene->setActiveContentLayer(m_bareContent);
    QCOMPARE(model.rowCount(), 1);
    for (const SceneElement::Pointer &layer : m_bareContent->childrenOfType(DesignLayerType))
        m_bareContent->removeChild(layer);
    QCOMPARE(model.rowCount(), 0);
}

void TestGMLayersModel::setLayerActiveMakesEveryStrokeTransparent()
{
    GMLayersModel model({m_scene});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);

    model.setLayerActive(0, false);
    for (const auto &stroke : std::as_const(m_strokes))
        QVERIFY(stroke->hasNoColor());
    QVERIFY(!m_layers.last()->areStrokesTransparent());
    QCOMPARE(model.data(model.index(0, 0), GMLayersModel::IsActiveRole).toBool(), false);
    QCOMPARE(model.data(model.index(1, 0), GMLayersModel::IsActiveRole).toBool(), true);
    QCOMPARE(dataChanged.size(), 1);
    // The change has to name just the row and the role that changed, so that views need not read
    // the second layer again.
    QCOMPARE(dataChanged.first().at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(dataChanged.first().at(1).toModelIndex(), model.index(0, 0));
    QCOMPARE(dataChanged.first().at(2).value<QList<int>>(), QList<int>{GMLayersModel::IsActiveRole});

    // The way a view writes the flag; it must have the same effect as setLayerActive() and add one
    // more change to the count.
    QVERIFY(model.setData(model.index(0, 0), true, GMLayersModel::IsActiveRole));
    for (const auto &stroke : std::as_const(m_strokes))
        QVERIFY(!stroke->hasNoColor());
    QCOMPARE(model.data(model.index(0, 0), GMLayersModel::IsActiveRole).toBool(), true);
    QCOMPARE(dataChanged.size(), 2);
}

void TestGMLayersModel::changesOutsideTheRowsAreRefused()
{
    GMLayersModel model({m_scene});
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);

    // Only the active flag is tried with success in these tests; a write to the name has to return
    // false and send nothing.
    QVERIFY(!model.setData(model.index(0, 0), false, GMLayersModel::NameRole));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no design layer")));
    // The rows are 0 and 1, so 2 and -1 are the nearest ones outside. Each ignoreMessage() takes
    // up one message and has to stand before the call that logs it.
    model.setLayerActive(2, false);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no design layer")));
    model.setLayerActive(-1, false);

    // An index kept from before the layer went away.
    const QModelIndex stale = model.index(1, 0);
    // A plain QModelIndex is not updated, so stale still says row 1 when only row 0 is left. The
    // model has to compare the row with the present layers and not rely on isValid().
    m_content->removeChild(m_layers.last());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no design layer at row 1")));
    QVERIFY(!model.setData(stale, false, GMLayersModel::IsActiveRole));
    QVERIFY(!model.data(stale, GMLayersModel::IdRole).isValid());

    QCOMPARE(dataChanged.size(), 0);
    QVERIFY(!m_layers.first()->areStrokesTransparent());
}

// The model holds no strong reference: a closed scene leaves it without rows until another
// scene is set.
void TestGMLayersModel::aSceneThatIsGoneHasNoRows()
{
    GMLayersModel model({m_scene});
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const QModelIndex first = model.index(0, 0);
    const std::weak_ptr<Scene> watched = m_scene;
    // Called by hand to drop the test's references; if the model held a strong one, watched would
    // not expire.
    cleanup();
    QVERIFY(watched.expired());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(first, GMLayersModel::IdRole).isValid());
    // The rows vanish without a signal, so views learn of it only when a scene is set or the model
    // is reset.
    QCOMPARE(reset.size(), 0);

    // Builds a second scene, which the regular cleanup() after the test takes down.
    init();
    model.setCurrentScene({m_scene});
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 2);
    model.resetModel();
    QCOMPARE(reset.size(), 2);
    model.setCurrentScene({});
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TestGMLayersModel)
#include "tst_gmlayersmodel.moc"
