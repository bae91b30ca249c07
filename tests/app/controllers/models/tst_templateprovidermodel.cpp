/*
 * Checks the model that reads template manifests from the resource folder ":/VirizTemplates", and
 * then the drawings the manifests lead to. Setting the root path loads a manifest. A "group" row
 * holds the path of a further manifest, to be passed to setRootPath again, while an "item" row
 * holds the URL of an SVG file. Signal spies follow reloads and failed loads; the last two tests
 * parse the SVG files and compare their teeth with the expected ids. The resources have to be
 * registered before a path is set.
 */
#include "controllers/models/TemplateProviderModel.h"

#include "render/VellumResources.h"
#include "scene/AABB.h"
#include "scene/SVGTemplateParser.h"
#include "scene/Stroke.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// The rows' values of one role, in row order.
QStringList column(const TemplateProviderModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row), role).toString());
    return values;
}

// Both ends are included: toothIds(11, 13) gives "11", "12", "13".
QStringList toothIds(int first, int last)
{
    QStringList ids;
    for (int id = first; id <= last; ++id)
        ids.append(QString::number(id));
    return ids;
}

// Twelve upper ids and ten lower ones, each list joined from two ranges because the ids jump from
// 16 to 21 and from 35 to 41.
const QStringList UpperTeeth = toothIds(11, 16) + toothIds(21, 26);
const QStringList LowerTeeth = toothIds(31, 35) + toothIds(41, 45);

// "qrc:///x" as the resource path ":/x".
QString resourcePath(const QString &url)
{
    return QStringLiteral(":/") + url.mid(QStringLiteral("qrc:///").size());
}

} // namespace

class TestTemplateProviderModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void startsEmpty();
    void collectionsThenTemplates();
    void settingTheSamePathReloads();
    void frenaltoIsViewed_data();
    void frenaltoIsViewed();
    void unknownTypeEndsTheRows();
    void unreadableManifestKeepsTheRows_data();
    void unreadableManifestKeepsTheRows();
    void templatePath();
    void everyTemplateHoldsItsTeeth_data();
    void everyTemplateHoldsItsTeeth();
    void singleToothShapes();
};

void TestTemplateProviderModel::initTestCase()
{
    LibVellum::initResources();
}

void TestTemplateProviderModel::startsEmpty()
{
    const TemplateProviderModel model;
    QCOMPARE(model.rootPath(), QString());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.isViewingFrenalto());
    // The custom roles count up from Qt::UserRole, which is 256. They are written as numbers so
    // that a changed order of the roles fails here, and since the whole hash is compared, Qt's
    // default role names must not appear either.
    const QHash<int, QByteArray> expectedRoles{{257, "id"},   {258, "name"}, {259, "preview"},
                                               {260, "type"}, {261, "path"}, {3, "toolTip"}};
    QCOMPARE(model.roleNames(), expectedRoles);
}

void TestTemplateProviderModel::collectionsThenTemplates()
{
    TemplateProviderModel model;
    // Attached before the first load, so it watches both changes of the rows, from none to two and
    // from two to six.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    model.setRootPath(QStringLiteral("templateManifest.json"));
    // The getter returns the full resource path and not the short name that was set.
    QCOMPARE(model.rootPath(), QStringLiteral(":/VirizTemplates/templateManifest.json"));
    QCOMPARE(column(model, TemplateProviderModel::NameRole), QStringList({"Frenalto", "Classic"}));
    QCOMPARE(column(model, TemplateProviderModel::TypeRole), QStringList({"group", "group"}));
    QCOMPARE(column(model, TemplateProviderModel::PathRole),
             QStringList({"Frenalto/manifest.json", "Classic/manifest.json"}));
    QCOMPARE(model.data(model.index(1), TemplateProviderModel::PreviewRole).toUrl(),
             QUrl("qrc:///VirizTemplates/Classic/preview.png"));

    // The browser opens a collection through its row's path.
    model.setRootPath(model.data(model.index(1), TemplateProviderModel::PathRole).toString());
    QCOMPARE(column(model, TemplateProviderModel::NameRole),
             QStringList({"Oval", "Triangular", "Rectangular", "Square", "Lower", "Occlusal"}));
    const QModelIndex oval = model.index(0);
    QCOMPARE(model.data(oval, TemplateProviderModel::TypeRole).toString(), QStringLiteral("item"));
    QCOMPARE(model.data(oval, TemplateProviderModel::PathRole).toString(),
             QStringLiteral("qrc:///VirizTemplates/Classic/Oval/template.svg"));
    QCOMPARE(model.data(oval, TemplateProviderModel::PreviewRole).toUrl(),
             QUrl("qrc:///VirizTemplates/Classic/Oval/preview.png"));
    QCOMPARE(model.data(oval, TemplateProviderModel::IdRole), QVariant(0));
    // The first and the last row share the id 0, so the id does not identify a row.
    QCOMPARE(model.data(model.index(5), TemplateProviderModel::IdRole), QVariant(0));
    QCOMPARE(model.data(oval, Qt::ToolTipRole), QVariant(QString()));
    QVERIFY(!model.data(oval, Qt::DisplayRole).isValid());
}

void TestTemplateProviderModel::settingTheSamePathReloads()
{
    TemplateProviderModel model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy rootPathChanged(&model, &TemplateProviderModel::rootPathChanged);

    model.setRootPath(QStringLiteral("templateManifest.json"));
    // The short name is compared with the stored ":/VirizTemplates/templateManifest.json" and
    // differs from it, so this call loads and signals a second time.
    model.setRootPath(QStringLiteral("templateManifest.json"));
    QCOMPARE(reset.size(), 2);
    QCOMPARE(rootPathChanged.size(), 2);

    // The stored path itself is the only value that changes nothing.
    model.setRootPath(model.rootPath());
    QCOMPARE(reset.size(), 2);
    QCOMPARE(rootPathChanged.size(), 2);
}

void TestTemplateProviderModel::frenaltoIsViewed_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<bool>("viewing");

    QTest::newRow("collections") << "templateManifest.json" << false;
    QTest::newRow("Frenalto") << "Frenalto/manifest.json" << true;
    QTest::newRow("Classic") << "Classic/manifest.json" << false;
}

void TestTemplateProviderModel::frenaltoIsViewed()
{
    QFETCH(QString, manifest);
    QFETCH(bool, viewing);

    TemplateProviderModel model;
    QSignalSpy changed(&model, &TemplateProviderModel::isViewingFrenaltoChanged);
    model.setRootPath(manifest);
    QCOMPARE(model.isViewingFrenalto(), viewing);
    // A new model already says false, yet the signal also comes for the two manifests that leave
    // it false: it follows the load and not a change of the value.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toBool(), viewing);
}

void TestTemplateProviderModel::unknownTypeEndsTheRows()
{
    TemplateProviderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTest::ignoreMessage(QtWarningMsg, "Encountered unknown item type folder");
    model.setRootPath(QStringLiteral("Tests/unknown-type.json"));
    // The load is not undone by the unknown type: the row read before it stays in the model.
    QCOMPARE(column(model, TemplateProviderModel::NameRole), QStringList({"First"}));
    QCOMPARE(model.data(model.index(0), TemplateProviderModel::PathRole).toString(),
             QStringLiteral("qrc:///VirizTemplates/Tests/First/template.svg"));
}

void TestTemplateProviderModel::unreadableManifestKeepsTheRows_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<QString>("warning");

    QTest::newRow("missing") << "Tests/missing.json" << "Error reading template manifest file";
    // The star stands for the rest of the message, which the test leaves open.
    QTest::newRow("not JSON") << "Tests/broken.json" << "Error parsing JSON: *";
}

void TestTemplateProviderModel::unreadableManifestKeepsTheRows()
{
    QFETCH(QString, manifest);
    QFETCH(QString, warning);

    TemplateProviderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Gives the model six rows that the failed load could lose. The spies are created afterwards
    // and so count the failed load alone.
    model.setRootPath(QStringLiteral("Classic/manifest.json"));
    QSignalSpy rootPathChanged(&model, &TemplateProviderModel::rootPathChanged);
    QSignalSpy viewingChanged(&model, &TemplateProviderModel::isViewingFrenaltoChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // A converted wildcard normally has to match the whole text; unanchored, the warning may also
    // stand inside a longer message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                           warning, QRegularExpression::UnanchoredWildcardConversion)));
    model.setRootPath(manifest);

    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.data(model.index(0), TemplateProviderModel::NameRole).toString(), QStringLiteral("Oval"));
    QCOMPARE(reset.size(), 0);
    // The path moves on although the rows do not: rootPath() now names the manifest that could not
    // be read, while the rows are still those of Classic. Both property signals are sent, but no
    // reset, so a changed path does not prove that new rows were loaded.
    QCOMPARE(model.rootPath(), QStringLiteral(":/VirizTemplates/") + manifest);
    QCOMPARE(rootPathChanged.size(), 1);
    QCOMPARE(rootPathChanged.first().first().toString(), model.rootPath());
    QCOMPARE(viewingChanged.size(), 1);
    QCOMPARE(viewingChanged.first().first().toBool(), false);
}

void TestTemplateProviderModel::templatePath()
{
    // No root path is set, so templatePath() does not depend on a loaded manifest. Its row counts
    // the entries of the template folder, files and folders alike, and not the rows of the model.
    const TemplateProviderModel model;
    // All entries of the folder by name, ignoring case; this test adds its own folder "Tests".
    const QStringList expected{":/VirizTemplates/Classic", ":/VirizTemplates/Frenalto",
                               ":/VirizTemplates/SingleTooth", ":/VirizTemplates/templateManifest.json",
                               ":/VirizTemplates/Tests"};
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(model.templatePath(uint(row)), expected.at(row));

    // The folder has five entries, 0 to 4, so 5 is the first number out of range. It gives a
    // warning and an empty string.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Template folder: no entry 5$")));
    QCOMPARE(model.templatePath(5), QString());
}

void TestTemplateProviderModel::everyTemplateHoldsItsTeeth_data()
{
    QTest::addColumn<QString>("manifest");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("teeth");

    // addRow() formats the tag in the manner of printf, giving "Frenalto/F01" and so on. The tag
    // names the data row in the test output.
    for (const char *name : {"F01", "F02", "F07", "F15", "M05", "M08"})
        QTest::addRow("Frenalto/%s", name) << "Frenalto/manifest.json" << name << "frontal" << UpperTeeth;
    for (const char *name : {"Oval", "Triangular", "Rectangular", "Square"})
        QTest::addRow("Classic/%s", name) << "Classic/manifest.json" << name << "frontal" << UpperTeeth;
    QTest::newRow("Classic/Lower") << "Classic/manifest.json" << "Lower" << "lower" << LowerTeeth;
    // The occlusal template holds the upper teeth too; it differs from the frontal ones in its
    // view. The lower ids belong to "Lower" alone.
    QTest::newRow("Classic/Occlusal") << "Classic/manifest.json" << "Occlusal" << "occlusal" << UpperTeeth;
}

void TestTemplateProviderModel::everyTemplateHoldsItsTeeth()
{
    QFETCH(QString, manifest);
    QFETCH(QString, name);
    QFETCH(QString, view);
    QFETCH(QStringList, teeth);

    TemplateProviderModel model;
    model.setRootPath(manifest);
    const QStringList names = column(model, TemplateProviderModel::NameRole);
    QVERIFY(names.contains(name));
    // The row is found by name, so the order in the manifest does not matter here. The check above
    // is needed because indexOf() gives -1 for an unknown name.
    const QModelIndex index = model.index(int(names.indexOf(name)));
    QCOMPARE(model.data(index, TemplateProviderModel::TypeRole).toString(), QStringLiteral("item"));
    QVERIFY(QFile::exists(resourcePath(model.data(index, TemplateProviderModel::PreviewRole).toUrl().toString())));
    const QString templateFile = resourcePath(model.data(index, TemplateProviderModel::PathRole).toString());
    // Drops the part after the last slash: ":/VirizTemplates/Classic/Oval/template.svg" gives
    // ":/VirizTemplates/Classic/Oval".
    const QString folder = templateFile.section(QLatin1Char('/'), 0, -2);
    // Comparing with the condition tests both directions: a Frenalto template must have this
    // picture, and a Classic one must not.
    QCOMPARE(QFile::exists(folder + QStringLiteral("/simulation_preview.png")),
             manifest.startsWith(QLatin1String("Frenalto")));

    QFile file(templateFile);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(templateFile));
    AABB bounds;
    // parse() also fills bounds, which is checked further down.
    const auto strokes = LibVellum::SVGTemplateParser().parse(QString::fromUtf8(file.readAll()), bounds);
    QStringList ids;
    for (const auto &stroke : strokes) {
        QVERIFY2(stroke->path()->isClosed(), qPrintable(stroke->toothTag()));
        ids.append(stroke->toothTag());
    }
    // The strokes come in the order of the drawing, so both lists are sorted first. Comparing
    // lists and not sets also catches a tooth drawn twice.
    std::sort(ids.begin(), ids.end());
    std::sort(teeth.begin(), teeth.end());
    QCOMPARE(ids, teeth);
    // The drawing has to begin clear of both axes; an offset of exactly 0 fails.
    QVERIFY(bounds.offset.x > 0 && bounds.offset.y > 0);

    // The manifest's meta data names the view the template is drawn for.
    const QJsonArray entries = QJsonDocument::fromJson([&] {
        // The model has no role for the view, so the manifest is read here directly. If it cannot
        // be opened, the empty data gives an empty array, and the search below ends at end().
        QFile m(QStringLiteral(":/VirizTemplates/") + manifest);
        return m.open(QIODevice::ReadOnly) ? m.readAll() : QByteArray();
    }()).array();
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const QJsonValue &value) {
        return value.toObject().value(QStringLiteral("name")).toString() == name;
    });
    // Has to precede the next line, since end() must not be dereferenced.
    QVERIFY(entry != entries.end());
    QCOMPARE(entry->toObject().value(QStringLiteral("view")).toString(), view);
}

void TestTemplateProviderModel::singleToothShapes()
{
    for (const QString &tooth : UpperTeeth) {
        const QDir folder(QStringLiteral(":/VirizTemplates/SingleTooth/") + tooth);
        const QStringList shapes = folder.entryList(QDir::Files);
        // A missing folder gives an empty list and fails here too, with the tooth named in the
        // message.
        QVERIFY2(shapes.size() >= 2, qPrintable(tooth));
        for (const QString &shape : shapes) {
            QFile file(folder.filePath(shape));
            QVERIFY(file.open(QIODevice::ReadOnly));
            AABB bounds;
            const auto strokes = LibVellum::SVGTemplateParser().parse(QString::fromUtf8(file.readAll()), bounds);
            // Has to come before first(), which needs a list that is not empty. The one stroke
            // must carry the id of the folder it lies in.
            QCOMPARE(strokes.size(), 1);
            QCOMPARE(strokes.first()->toothTag(), tooth);
            QVERIFY(strokes.first()->path()->isClosed());
        }
    }
    // The loop takes files of whatever name; this fixes one of the names, so that renaming the
    // file is noticed.
    QVERIFY(QFile::exists(QStringLiteral(":/VirizTemplates/SingleTooth/11/bds_11_A.svg")));
}

QTEST_GUILESS_MAIN(TestTemplateProviderModel)
#include "tst_templateprovidermodel.moc"
