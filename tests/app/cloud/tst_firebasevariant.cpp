/*
 * Tests how toFirebaseVariant() turns a QVariantMap into a Firebase map Variant. A data-driven
 * test sends one value at a time through under the key "k" and compares the stored entry with the
 * expected Variant. A second test converts a map with several keys, then an empty one. Integers
 * are expected as int64 and floats as double, while dates and bytes arrive as text.
 */
#include "cloud/FirebaseVariant.h"

#include <QDate>
#include <QTest>

#include <limits>

Q_DECLARE_METATYPE(firebase::Variant)

class TestFirebaseVariant : public QObject
{
    Q_OBJECT

private slots:
    void convertsEachValueByItsType_data();
    void convertsEachValueByItsType();
    void keepsEveryKey();
};

void TestFirebaseVariant::convertsEachValueByItsType_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<firebase::Variant>("expected");

    QTest::newRow("true") << QVariant(true) << firebase::Variant(true);
    QTest::newRow("false") << QVariant(false) << firebase::Variant(false);
    QTest::newRow("int") << QVariant(-3) << firebase::Variant(int64_t(-3));
    // 4,000,000,000 is above the signed 32-bit maximum of 2,147,483,647, so this row fails if the
    // value passes through an int on its way to int64.
    QTest::newRow("unsigned int") << QVariant(4'000'000'000u) << firebase::Variant(int64_t(4'000'000'000));
    QTest::newRow("64-bit") << QVariant(qint64(-9'000'000'000)) << firebase::Variant(int64_t(-9'000'000'000));
    QTest::newRow("unsigned 64-bit") << QVariant(quint64(9'000'000'000)) << firebase::Variant(int64_t(9'000'000'000));
    QTest::newRow("double") << QVariant(1.5) << firebase::Variant(1.5);
    QTest::newRow("whole double stays a double") << QVariant(2.0) << firebase::Variant(2.0);
    // 0.25 is exact in both float and double, so widening it leaves no rounding error to upset the
    // comparison.
    QTest::newRow("float") << QVariant(0.25f) << firebase::Variant(0.25);
    QTest::newRow("text") << QVariant(QStringLiteral("Zürich")) << firebase::Variant("Zürich");
    QTest::newRow("text of digits stays text") << QVariant(QStringLiteral("42")) << firebase::Variant("42");
    QTest::newRow("bytes") << QVariant(QByteArrayLiteral("raw")) << firebase::Variant("raw");
    QTest::newRow("date") << QVariant(QDate(2026, 12, 31)) << firebase::Variant("2026-12-31");
    // Nested maps, lists and null are expected as empty text, so the entry stays under its key
    // instead of vanishing.
    QTest::newRow("nested map") << QVariant(QVariantMap{{QStringLiteral("x"), 1}}) << firebase::Variant("");
    QTest::newRow("list") << QVariant(QVariantList{1, 2}) << firebase::Variant("");
    QTest::newRow("null") << QVariant() << firebase::Variant("");
}

void TestFirebaseVariant::convertsEachValueByItsType()
{
    QFETCH(QVariant, value);
    QFETCH(firebase::Variant, expected);

    const firebase::Variant converted = toFirebaseVariant({{QStringLiteral("k"), value}});
    QVERIFY(converted.is_map());
    QCOMPARE(converted.map().size(), 1u);
    const auto entry = converted.map().find(firebase::Variant("k"));
    // Ends the test when the key is missing, before the iterator is dereferenced below.
    QVERIFY(entry != converted.map().end());
    QVERIFY2(entry->second == expected, entry->second.AsString().string_value());
}

void TestFirebaseVariant::keepsEveryKey()
{
    const firebase::Variant converted = toFirebaseVariant({
        {QStringLiteral("a"), 1.5},
        {QStringLiteral("b"), true},
        {QStringLiteral("c"), QVariantMap{{QStringLiteral("x"), 1}}},
    });
    const std::map<firebase::Variant, firebase::Variant> expected{
        {firebase::Variant("a"), firebase::Variant(1.5)},
        {firebase::Variant("b"), firebase::Variant(true)},
        {firebase::Variant("c"), firebase::Variant("")},
    };
    // Comparing whole maps catches extra keys as well as lost ones.
    QVERIFY(converted.map() == expected);
    QVERIFY(toFirebaseVariant({}) == firebase::Variant::EmptyMap());
}

QTEST_GUILESS_MAIN(TestFirebaseVariant)
#include "tst_firebasevariant.moc"
