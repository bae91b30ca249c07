/*
 * Checks the C++ types registered for QML by compiling short QML documents and looking at the
 * result. The types are registered once before the tests; each test then builds its own engine and
 * component, so registrations are shared while QML objects are not. The checks cover a type QML
 * may not create, enumeration values, a creatable model, and a singleton that has to survive its
 * engine.
 */
#include "GMPlatform.h"
#include "GMQmlTypes.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

class TestQmlRegistrations : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before all tests. Registrations hold for the whole process, so engines created
    // later see them too.
    void initTestCase();
    void applicationControllerIsNotCreatable();
    void gallerySortingIsAnEnumeration();
    void sampleCasesModelIsCreatable();
    void platformIsOneObjectThatOutlivesTheEngine();
};

void TestQmlRegistrations::initTestCase()
{
    gmRegisterQmlTypes();
}

void TestQmlRegistrations::applicationControllerIsNotCreatable()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import com.quorvane.controllers 1.0\nGMApplicationController {}\n", QUrl());
    // Creating the type is already refused when the document is compiled, so the error is there
    // without calling create().
    QVERIFY(component.isError());
    QVERIFY2(component.errorString().contains(QStringLiteral("GMApplicationController is owned by C++")),
             qPrintable(component.errorString()));
}

void TestQmlRegistrations::gallerySortingIsAnEnumeration()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport com.quorvane.models 1.0\n"
                      "QtObject { property int byName: GallerySorting.GallerySortingName\n"
                      "           property int byLastOpened: GallerySorting.GallerySortingLastOpened }\n",
                      QUrl());
    const std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // Pins the numbers behind the names: 1 for the name order and 0 for the last opened, so
    // reordering the enumeration in C++ would fail here.
    QCOMPARE(object->property("byName").toInt(), 1);
    QCOMPARE(object->property("byLastOpened").toInt(), 0);
}

void TestQmlRegistrations::sampleCasesModelIsCreatable()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import com.quorvane.models 1.0\nGMSampleCasesModel {}\n", QUrl());
    // create() returns null on failure and otherwise passes ownership to the caller, hence the
    // unique_ptr.
    const std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->metaObject()->className(), "GMSampleCasesModel");
}

void TestQmlRegistrations::platformIsOneObjectThatOutlivesTheEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine.get());
    component.setData("import QtQml\nimport com.quorvane.util 1.0\n"
                      "QtObject { property QtObject first: GMPlatform\n property QtObject second: GMPlatform }\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // Both QML references have to lead to the object that C++ uses; a separate object made for the
    // engine would fail here.
    QCOMPARE(object->property("first").value<QObject *>(), GMPlatform::instance());
    QCOMPARE(object->property("second").value<QObject *>(), GMPlatform::instance());

    // Turns null if the engine deletes the object, as an engine does with singletons it owns.
    const QPointer<GMPlatform> platform = GMPlatform::instance();
    // The QML object goes before the engine that created it.
    object.reset();
    engine.reset();
    QVERIFY(platform);
    QVERIFY(!platform->platformName().isEmpty());
}

QTEST_MAIN(TestQmlRegistrations)
#include "tst_qmlregistrations.moc"
