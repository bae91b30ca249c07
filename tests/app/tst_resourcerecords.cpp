/*
 * Checks the records that describe resources: ResourceBase and the two kinds built from a
 * QVariantMap entry, ResourceGroup and ResourceItem. The table-driven tests construct a record
 * from an entry and compare the fields it took over, with an item's leftover keys expected in its
 * meta data. The last test watches the change signals, because the setters differ in whether they
 * announce a write that changes nothing.
 */
#include "ResourceBase.h"
#include "ResourceGroup.h"
#include "ResourceItem.h"

#include <QSignalSpy>
#include <QTest>

class TestResourceRecords : public QObject
{
    Q_OBJECT

private slots:
    void freshBaseIsUnknown();
    void group_data();
    void group();
    void item_data();
    void item();
    void setters();
};

void TestResourceRecords::freshBaseIsUnknown()
{
    ResourceBase base;
    QCOMPARE(base.resourceType(), u"unknown");
    QVERIFY(base.name().isEmpty());
    QVERIFY(base.previewPath().isEmpty());
    // Read-only through the meta-object, and so for QML, although C++ code can call
    // setResourceType.
    QVERIFY(!base.metaObject()->property(base.metaObject()->indexOfProperty("resourceType")).isWritable());
}

void TestResourceRecords::group_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QStringList>("values"); // name, preview, manifest

    // The additional key "extra" must not disturb the fields that are read.
    QTest::newRow("complete") << QVariantMap{{"type", "group"}, {"name", "Natural"},
                                             {"preview", "Natural/preview.png"},
                                             {"manifest", "Natural/manifest.json"},
                                             {"extra", 1}}
                              << QStringList{"Natural", "Natural/preview.png", "Natural/manifest.json"};
    // Missing keys leave their fields empty. A null QString compares equal to "", so either form
    // passes.
    QTest::newRow("without manifest") << QVariantMap{{"type", "group"}, {"name", "Bold"}}
                                      << QStringList{"Bold", "", ""};
}

void TestResourceRecords::group()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QStringList, values);

    ResourceGroup group(entry);
    QCOMPARE(group.resourceType(), u"group");
    QCOMPARE(group.name(), values.at(0));
    QCOMPARE(group.previewPath(), values.at(1));
    QCOMPARE(group.manifestPath(), values.at(2));
}

void TestResourceRecords::item_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QStringList>("values"); // name, preview, path
    QTest::addColumn<QVariantMap>("metaData");

    // The keys type, name, preview and path become fields, and what remains is the meta data: here
    // view alone.
    QTest::newRow("template") << QVariantMap{{"name", "Oval"}, {"path", "Oval/template.svg"},
                                             {"preview", "Oval/preview.png"}, {"type", "item"},
                                             {"view", "frontal"}}
                              << QStringList{"Oval", "Oval/preview.png", "Oval/template.svg"}
                              << QVariantMap{{"view", "frontal"}};
    QTest::newRow("only type") << QVariantMap{{"type", "item"}} << QStringList{"", "", ""}
                               << QVariantMap();
    // Meta data values come back as they went in, the number and the nested list included.
    QTest::newRow("values kept unchanged")
        << QVariantMap{{"type", "item"}, {"name", "Square"}, {"order", 3},
                       {"tags", QVariantList{"a", "b"}}}
        << QStringList{"Square", "", ""}
        << QVariantMap{{"order", 3}, {"tags", QVariantList{"a", "b"}}};
}

void TestResourceRecords::item()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QStringList, values);
    QFETCH(QVariantMap, metaData);

    ResourceItem item(entry);
    QCOMPARE(item.resourceType(), u"item");
    QCOMPARE(item.name(), values.at(0));
    QCOMPARE(item.previewPath(), values.at(1));
    QCOMPARE(item.itemPath(), values.at(2));
    QCOMPARE(item.metaData(), metaData);
    QCOMPARE(item.property("metaData").toMap(), metaData);
}

void TestResourceRecords::setters()
{
    ResourceItem item(QVariantMap{{"name", "Oval"}, {"path", "p.svg"}, {"view", "lower"}});
    // The spies start after construction, so signals sent while the entry was read are not
    // counted.
    QSignalSpy name(&item, &ResourceBase::nameChanged);
    QSignalSpy type(&item, &ResourceBase::resourceTypeChanged);
    QSignalSpy path(&item, &ResourceItem::itemPathChanged);
    QSignalSpy metaData(&item, &ResourceItem::metaDataChanged);

    // These announce every write, unchanged values included.
    item.setName(QStringLiteral("Oval"));
    item.setResourceType(QStringLiteral("item"));
    QCOMPARE(name.size(), 1);
    QCOMPARE(type.size(), 1);

    // These announce changes only, with the new value.
    item.setItemPath(QStringLiteral("p.svg"));
    // Equal to the current meta data, because name and path were split off at construction and
    // left view alone.
    item.setMetaData({{"view", "lower"}});
    QVERIFY(path.isEmpty());
    QVERIFY(metaData.isEmpty());
    item.setItemPath(QStringLiteral("q.svg"));
    item.setMetaData({{"view", "occlusal"}});
    // A count of 1 covers both writes: the equal one stayed silent and the changed one signalled
    // once.
    QCOMPARE(path.size(), 1);
    QCOMPARE(path.at(0).at(0).toString(), u"q.svg");
    QCOMPARE(metaData.size(), 1);
    QCOMPARE(metaData.at(0).at(0).toMap(), (QVariantMap{{"view", "occlusal"}}));

    ResourceGroup group({});
    QSignalSpy manifest(&group, &ResourceGroup::manifestPathChanged);
    // The path is already empty here, yet the signal must come: this setter announces every write,
    // unlike setItemPath.
    group.setManifestPath(QString());
    QCOMPARE(manifest.size(), 1);
}

QTEST_GUILESS_MAIN(TestResourceRecords)
#include "tst_resourcerecords.moc"
