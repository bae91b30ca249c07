/*
 * Runs the model of four guide rows against a real design scene, which init builds anew for each
 * test and each data row from the one photo made in initTestCase. The shown and locked values are
 * read from the guides of the active content layer, so the tests change guides in the scene or
 * through setGuideProperties and then compare both sides. Signal spies check what a view is told:
 * dataChanged with its roles for one row, modelReset for all rows. Spies are created after the
 * setup whose signals must not be counted.
 */
#include "../CaseScenePhotos.h"

#include "controllers/GMCaseSceneBuilder.h"
#include "controllers/models/GuideListModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/RequiredImageType.h"

#include "scene/ContentLayer.h"
#include "scene/ElementId.h"
#include "scene/GuidesLayer.h"
#include "scene/Scene.h"

#include <QSignalSpy>
#include <QTest>

using namespace LibVellum;

namespace {

// The guide keys of the four rows, in row order.
const QList<int> guideKeys{FacialMidlineKey, ProportionGuideKey, HorizontalGuideKey, 13};

// Gives the roles of the latest dataChanged. An empty list can mean that no signal came, or that
// one came without roles, which in Qt stands for all roles; the tests therefore check the spy's
// size as well.
QList<int> rolesOf(const QSignalSpy &dataChanged)
{
    return dataChanged.isEmpty() ? QList<int>() : dataChanged.last().at(2).value<QList<int>>();
}

} // namespace

class TestGuideListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void withoutSceneThereAreNoRows();
    void everyIndexIsAUsableCheckBox();
    void rowsReadTheGuidesOfTheActiveContentLayer();
    void copiedGuidesCannotBeLocked_data();
    void copiedGuidesCannotBeLocked();
    void setGuideProperties_data();
    void setGuideProperties();
    void showingFirstThenLockingOnTheNextCall();
    void missingGuideChangesNothing();
    void lockingAvailableAlwaysNotifies();

private:
    std::shared_ptr<SceneElement> guide(int key) const;

    CaseScenePhotos m_case;
    QString m_photo;
    // Replaced in init and released in cleanup, so a lock or a hidden guide left by one test
    // cannot reach the next.
    std::shared_ptr<Scene> m_scene;
};

void TestGuideListModel::initTestCase()
{
    QVERIFY(m_case.create());
    QVERIFY(CaseScenePhotos::registerHandleImages());
    // The guides do not depend on the photos: every layer shows the same one.
    m_photo = m_case.addPhoto(QStringLiteral("RequiredFrontal.jpg"), QSize(32, 32), QColor(200, 150, 120));
    QVERIFY(!m_photo.isEmpty());
}

// A design scene with the occlusal and 12 o'clock layers behind the frontal one, which is active.
void TestGuideListModel::init()
{
    const GMCaseSceneBuilder builder(std::make_shared<GMCaseCalibrationInfo>());
    m_scene = builder.buildDesignScene(m_photo, m_photo, true);
    QVERIFY(m_scene);
    QVERIFY(builder.createContentLayer(m_scene, m_photo, RequiredOcclusal));
    QVERIFY(builder.createContentLayer(m_scene, m_photo, Required12OClock));
    // Comes after both layers are created: guide() and the model look at the active layer, so the
    // tests would otherwise depend on which layer the creation leaves active.
    m_scene->setActiveContentLayerByTag(RequiredFrontal);
    // The tests use these three without a null check. Key 13 is left out because the scene has no
    // such guide, which missingGuideChangesNothing relies on.
    QVERIFY(guide(FacialMidlineKey) && guide(ProportionGuideKey) && guide(HorizontalGuideKey));
}

void TestGuideListModel::cleanup()
{
    m_scene.reset();
}

// The lookup goes through the active content layer, so after setActiveContentLayerByTag the same
// key gives the guide of another layer. The result is null if the layer has no guides element or
// that has no child with the key. Needs a scene with an active content layer.
std::shared_ptr<SceneElement> TestGuideListModel::guide(int key) const
{
    const SceneElement::Pointer guides = m_scene->activeContentLayer()->elementByKey(GuidesLayerKey);
    return guides ? guides->findChildByKey(key) : nullptr;
}

void TestGuideListModel::withoutSceneThereAreNoRows()
{
    GuideListModel model;
    QCOMPARE(model.rowCount(), 0);
    // Without a scene row 0 counts as lockable, although data() has no value for it.
    QVERIFY(model.isLockable(0));
    QVERIFY(!model.data(model.index(0), GuideListModel::GuideKeyRole).isValid());

    // Nothing to change, yet a view still showing the row is told to read it again.
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    model.setGuideProperties(0, true, true);
    QCOMPARE(dataChanged.size(), 1);
    // An invalid index has row -1, so 0 shows that the signal carries a usable index even while
    // rowCount() is 0.
    QCOMPARE(dataChanged.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(dataChanged.first().at(1).toModelIndex().row(), 0);
    QCOMPARE(rolesOf(dataChanged), QList<int>());
    // The expected warning has to be announced before the call, and the test fails if it does not
    // come. The row is checked against the four guides and not against the current row count: row
    // 0 is accepted in the empty model, row 4 is not.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no row 4")));
    model.setGuideProperties(4, true, true);
    QCOMPARE(dataChanged.size(), 1);

    // A scene set and detached again.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setScene({m_scene});
    QCOMPARE(model.rowCount(), 4);
    model.setScene({});
    QCOMPARE(model.rowCount(), 0);
    // One reset for setting the scene and one for detaching it.
    QCOMPARE(reset.size(), 2);
}

void TestGuideListModel::everyIndexIsAUsableCheckBox()
{
    const Qt::ItemFlags checkBox = Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    GuideListModel model;
    QCOMPARE(model.flags(QModelIndex()), checkBox);
    QCOMPARE(model.flags(model.index(0)), checkBox);
    model.setScene({m_scene});
    QCOMPARE(model.flags(model.index(3)), checkBox);
    // Row 4 lies past the last row and still gets the same flags, as does the invalid index above.
    // The comparison is exact, so ItemIsSelectable must not be among them.
    QCOMPARE(model.flags(model.index(4)), checkBox);
}

void TestGuideListModel::rowsReadTheGuidesOfTheActiveContentLayer()
{
    GuideListModel model;
    model.setScene({m_scene});
    // Both guides are changed in the scene after setScene and without telling the model; the rows
    // have to show the new values all the same.
    guide(FacialMidlineKey)->setLocked(true);
    guide(HorizontalGuideKey)->setActive(false, true);

    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.value(257), "guideKey");
    QCOMPARE(names.value(261), "isLocked");
    QCOMPARE(names.value(Qt::ToolTipRole), "toolTip");

    const QStringList guideNames{QStringLiteral("Midline"), QStringLiteral("Proportion Guide"),
                                 QStringLiteral("Horizontal Line"), QStringLiteral("Gingival Curve")};
    // Row 2 was hidden above. Row 3 stands for key 13, which the scene lacks, so it reads false
    // for shown and for locked.
    const QList<bool> shown{true, true, false, false};
    const QList<bool> locked{true, false, false, false};
    QCOMPARE(model.rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        const QModelIndex index = model.index(row);
        QCOMPARE(model.data(index, GuideListModel::GuideKeyRole).toInt(), guideKeys.at(row));
        QCOMPARE(model.data(index, GuideListModel::GuideNameRole).toString(), guideNames.at(row));
        QCOMPARE(model.data(index, GuideListModel::IsLockableRole).toBool(), true);
        QCOMPARE(model.data(index, GuideListModel::IsShownRole).toBool(), shown.at(row));
        QCOMPARE(model.data(index, GuideListModel::IsLockedRole).toBool(), locked.at(row));
        QVERIFY(!model.data(index, GuideListModel::ToolTipRole).isValid());
        QCOMPARE(model.flags(index), Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }

    // The active content layer is read at every read: the occlusal layer's guides are locked
    // copies of the frontal ones.
    m_scene->setActiveContentLayerByTag(RequiredOcclusal);
    // The proportion guide read as unlocked in the loop above; nothing but the active layer has
    // changed since.
    QVERIFY(model.data(model.index(1), GuideListModel::IsLockedRole).toBool());
}

void TestGuideListModel::copiedGuidesCannotBeLocked_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("copied");

    QTest::newRow("frontal") << int(RequiredFrontal) << false;
    QTest::newRow("occlusal") << int(RequiredOcclusal) << true;
    QTest::newRow("12 o'clock") << int(Required12OClock) << true;
}

// The stored flag follows the scene only when the rows are rebuilt; isLockable asks the scene.
void TestGuideListModel::copiedGuidesCannotBeLocked()
{
    QFETCH(int, tag);
    QFETCH(bool, copied);

    GuideListModel model;
    model.setScene({m_scene});
    m_scene->setActiveContentLayerByTag(tag);
    QCOMPARE(m_scene->activeContentLayer()->tag(), tag);

    // The copying concerns the midline and the proportion guide, rows 0 and 1. On the occlusal
    // layer this gives false, false, true, true; on the frontal layer all four are true.
    const QList<bool> lockable{!copied, !copied, true, true};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(model.isLockable(uint(row)), lockable.at(row));
        // The role still holds what was stored in setScene, while the frontal layer was active, so
        // it is true even in rows where isLockable() already says false.
        QVERIFY(model.data(model.index(row), GuideListModel::IsLockableRole).toBool());
    }

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.initializeModel();
    // initializeModel() renews the stored flags without a modelReset. Resets come from setScene()
    // and notifyGuideLayerToggled().
    QCOMPARE(reset.size(), 0);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(model.isLockable(uint(row)), lockable.at(row));
        QCOMPARE(model.data(model.index(row), GuideListModel::IsLockableRole).toBool(), lockable.at(row));
    }

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no row 4")));
    // Past the last row the answer is false with a warning, unlike row 0 of a model without a
    // scene, which gives true.
    QVERIFY(!model.isLockable(4));
}

void TestGuideListModel::setGuideProperties_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("lockingAvailable");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("lockedBefore");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("shownAfter");
    QTest::addColumn<bool>("lockedAfter");
    QTest::addColumn<QList<int>>("roles");

    const QList<int> shownRole{GuideListModel::IsShownRole};
    const QList<int> lockedRole{GuideListModel::IsLockedRole};
    // One call makes at most one change, and the shown state comes first. If it differs from "on",
    // it alone is set and the lock request is left for a later call: hidden and unlocked with on
    // and locked both true ends as shown and unlocked. The lock changes only when the shown state
    // already matches.
    for (const int row : {0, 1}) {
        const QByteArray guide = row == 0 ? "midline: " : "proportion guide: ";
        QTest::newRow(guide + "show, asking for the lock")
            << row << true << false << false << true << true << true << false << shownRole;
        QTest::newRow(guide + "hide a locked guide")
            << row << true << true << true << false << false << false << true << shownRole;
        QTest::newRow(guide + "lock a shown guide")
            << row << true << true << false << true << true << true << true << lockedRole;
        QTest::newRow(guide + "unlock")
            << row << true << true << true << true << false << true << false << lockedRole;
        // Even without a change one dataChanged is sent. Its empty role list means all roles, so a
        // view that has already altered its own display reads the row again.
        QTest::newRow(guide + "nothing to change")
            << row << true << true << false << true << false << true << false << QList<int>();
        QTest::newRow(guide + "locking unavailable locks")
            << row << false << true << false << true << false << true << true << lockedRole;
        QTest::newRow(guide + "locking unavailable still unlocks")
            << row << false << true << true << true << false << true << false << lockedRole;
        // The order of changes holds here too: the guide becomes shown, and its lock stays off
        // until another call.
        QTest::newRow(guide + "locking unavailable, shown state changes first")
            << row << false << false << false << true << false << true << false << shownRole;
    }
}

void TestGuideListModel::setGuideProperties()
{
    QFETCH(int, row);
    QFETCH(bool, lockingAvailable);
    QFETCH(bool, shownBefore);
    QFETCH(bool, lockedBefore);
    QFETCH(bool, on);
    QFETCH(bool, locked);
    QFETCH(bool, shownAfter);
    QFETCH(bool, lockedAfter);
    QFETCH(QList<int>, roles);

    const std::shared_ptr<SceneElement> element = guide(guideKeys.at(row));
    // Showing the proportion guide unlocks it and hiding locks it: the lock is set last.
    element->setActive(shownBefore, true);
    element->setLocked(lockedBefore);
    QCOMPARE(element->isActive(), shownBefore);
    QCOMPARE(element->isLocked(), lockedBefore);

    GuideListModel model;
    model.setScene({m_scene});
    model.setLockingAvailable(lockingAvailable);
    // Created after the setup, so that neither setScene() nor setLockingAvailable() can add to the
    // one signal expected below.
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);

    model.setGuideProperties(uint(row), on, locked);
    QCOMPARE(element->isActive(), shownAfter);
    QCOMPARE(element->isLocked(), lockedAfter);
    QCOMPARE(model.data(model.index(row), GuideListModel::IsShownRole).toBool(), shownAfter);
    QCOMPARE(model.data(model.index(row), GuideListModel::IsLockedRole).toBool(), lockedAfter);
    QCOMPARE(dataChanged.size(), 1);
    QCOMPARE(dataChanged.first().at(0).toModelIndex(), model.index(row));
    QCOMPARE(dataChanged.first().at(1).toModelIndex(), model.index(row));
    QCOMPARE(rolesOf(dataChanged), roles);
}

// What the guide list's check boxes do: a hidden guide asked to be shown and locked is shown
// unlocked, and the same call again locks it.
void TestGuideListModel::showingFirstThenLockingOnTheNextCall()
{
    const std::shared_ptr<SceneElement> midline = guide(FacialMidlineKey);
    midline->setActive(false, true);
    GuideListModel model;
    model.setScene({m_scene});
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);

    model.setGuideProperties(0, true, true);
    QVERIFY(midline->isActive());
    QVERIFY(!midline->isLocked());
    // rolesOf() looks at the latest signal, so the roles of this call have to be checked before
    // the second call is made.
    QCOMPARE(rolesOf(dataChanged), QList<int>{GuideListModel::IsShownRole});

    model.setGuideProperties(0, true, true);
    QVERIFY(midline->isActive());
    QVERIFY(midline->isLocked());
    QCOMPARE(rolesOf(dataChanged), QList<int>{GuideListModel::IsLockedRole});
    QCOMPARE(dataChanged.size(), 2);
}

// The gingival curve of older files is gone once a scene has loaded: its row reads false and a
// change of it tells the view to read the row again.
void TestGuideListModel::missingGuideChangesNothing()
{
    // Makes sure of the starting point: 13 is the last entry of guideKeys, and the scene from init
    // has no guide for it.
    QVERIFY(!guide(13));
    GuideListModel model;
    model.setScene({m_scene});
    QVERIFY(!model.data(model.index(3), GuideListModel::IsShownRole).toBool());
    QVERIFY(!model.data(model.index(3), GuideListModel::IsLockedRole).toBool());

    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    model.setGuideProperties(3, true, true);
    QCOMPARE(dataChanged.size(), 1);
    QCOMPARE(dataChanged.first().at(0).toModelIndex(), model.index(3));
    QCOMPARE(rolesOf(dataChanged), QList<int>());

    // Row 3 exists and lacks just its guide, so it is announced without a warning. Row 4 does not
    // exist: it gives the warning and no further signal.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no row 4")));
    model.setGuideProperties(4, true, true);
    QCOMPARE(dataChanged.size(), 1);
}

void TestGuideListModel::lockingAvailableAlwaysNotifies()
{
    GuideListModel model;
    QVERIFY(model.lockingAvailable());
    QSignalSpy changed(&model, &GuideListModel::lockingAvailableChanged);
    model.setLockingAvailable(false);
    // Sets the value already held and still emits, which makes two signals. A handler of
    // lockingAvailableChanged that sets the property again would therefore never come to rest.
    model.setLockingAvailable(false);
    QVERIFY(!model.lockingAvailable());
    QCOMPARE(changed.size(), 2);

    model.setScene({m_scene});
    // Created after setScene(), whose own reset would otherwise make the count 2.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.notifyGuideLayerToggled();
    QCOMPARE(reset.size(), 1);
}

QTEST_MAIN(TestGuideListModel)
#include "tst_guidelistmodel.moc"
