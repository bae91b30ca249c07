/*
 * Creates each model from a single QML declaration and checks that the type is known to QML, is an
 * item model and starts with the expected number of rows. Both calls in initTestCase have to come
 * first: the import needs the registered types, and the templates and materials are read from the
 * resources.
 */
#include "GMQmlTypes.h"

#include "render/VellumResources.h"

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

// The design page's pickers create their models themselves.
class TestPickerModelsQml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void creatableFromQml_data();
    void creatableFromQml();
};

void TestPickerModelsQml::initTestCase()
{
    LibVellum::initResources();
    gmRegisterQmlTypes();
}

void TestPickerModelsQml::creatableFromQml_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<int>("rows");

    QTest::newRow("templates") << QByteArray("TemplateProviderModel { rootPath: \"templateManifest.json\" }") << 2;
    QTest::newRow("materials") << QByteArray("GMTeethTextureModel {}") << 3;
    QTest::newRow("swatches") << QByteArray("SwatchModel {}") << 28;
    // A bare declaration sets no scene, so there are no guides to list.
    QTest::newRow("guides") << QByteArray("GuideListModel {}") << 0;
    QTest::newRow("variations") << QByteArray("GMSnapshotListModel {}") << 0;
    QTest::newRow("layers") << QByteArray("GMLayersModel {}") << 0;
}

void TestPickerModelsQml::creatableFromQml()
{
    QFETCH(QByteArray, declaration);
    QFETCH(int, rows);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import com.quorvane.models 1.0\n" + declaration, QUrl());
    // create() gives null if the text does not compile, and errorString() then tells why. The
    // object has no parent, so the pointer owns it and deletes it before the engine goes.
    const std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    const auto *model = qobject_cast<QAbstractItemModel *>(object.get());
    QVERIFY(model);
    QCOMPARE(model->rowCount(), rows);
}

QTEST_MAIN(TestPickerModelsQml)
#include "tst_pickermodelsqml.moc"
