/*
 * Checks RegistryStore, whose static calls keep registry-like values in an ini file and hold a
 * native and a 64-bit view apart. The paths of the store and of the machine id file are shared by
 * those calls, so init() points both into a new temporary directory, and values from one test do
 * not reach the next. The last test adds a second source: a MachineGuid that is not in the store
 * is derived from the machine id file.
 */
#include "RegistryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using WindowsLayer::RegistryStore;
using View = RegistryStore::View;

namespace {
const QString cryptographyKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography");
}

class TestRegistryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void valueIsReadBackInItsViewOnly();
    void keysIgnoreCase();
    void clearKeyRemovesValuesAndSubKeys();
    void storeIsAnIniFileAtTheChosenPath();
    void machineGuid_data();
    void machineGuid();

private:
    void writeMachineId(const QByteArray &content);

    // Holds the directory of the current test; the files in it live as long as this object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and again before each data row, so the rows of
// machineGuid() do not see each other's files. Assigning the new directory destroys the previous
// one and deletes its contents.
void TestRegistryStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    RegistryStore::setStoreFilePath(m_dir->filePath(QStringLiteral("registry.ini")));
    RegistryStore::setMachineIdFilePath(m_dir->filePath(QStringLiteral("machine-id")));
}

// Writes to the path set by init(), so it must run after it. The file is closed on return, which
// makes the content visible to a later read. A failed check here leaves this helper but not the
// calling test.
void TestRegistryStore::writeMachineId(const QByteArray &content)
{
    QFile file(RegistryStore::machineIdFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TestRegistryStore::valueIsReadBackInItsViewOnly()
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quorvane Ltd\\Glimora");
    RegistryStore::writeValue(key, QStringLiteral("InstallFolder"), QStringLiteral("C:/old"));
    // Same key and name as the write above, which names no view. If the views shared storage, this
    // would replace "C:/old" and the first comparison would fail.
    RegistryStore::writeValue(key, QStringLiteral("InstallFolder"), QStringLiteral("C:/new64"),
                              View::Registry64);

    QCOMPARE(RegistryStore::readString(key, QStringLiteral("InstallFolder")), u"C:/old");
    QCOMPARE(RegistryStore::readString(key, QStringLiteral("InstallFolder"), View::Registry64),
             u"C:/new64");
    // A missing value reads as an empty string. The comparison does not tell a null QString from
    // an empty one.
    QCOMPARE(RegistryStore::readString(key, QStringLiteral("Missing")), QString());
}

void TestRegistryStore::keysIgnoreCase()
{
    RegistryStore::writeValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Glimora"),
                              QStringLiteral("Value"), 7);
    // Key and value name differ in case from those written, and the key also ends in a backslash.
    // The number 7 comes back as the text "7".
    QCOMPARE(RegistryStore::readString(QStringLiteral("hkey_current_user\\SOFTWARE\\glimora\\"),
                                       QStringLiteral("VALUE")),
             u"7");
}

void TestRegistryStore::clearKeyRemovesValuesAndSubKeys()
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Glimora");
    const QString subKey = key + QStringLiteral("\\Sub");
    // Begins with the same text as the key being cleared but is not below it. Clearing by bare
    // prefix, without the separating backslash, would wrongly remove it.
    const QString sibling = QStringLiteral("HKEY_CURRENT_USER\\Software\\GlimoraOther");
    RegistryStore::writeValue(key, QStringLiteral("a"), 1);
    RegistryStore::writeValue(subKey, QStringLiteral("b"), 2);
    RegistryStore::writeValue(sibling, QStringLiteral("c"), 3);
    // Placed in the other view, so that the clear below, which names no view, can be shown to
    // leave it alone.
    RegistryStore::writeValue(key, QStringLiteral("a"), 4, View::Registry64);

    RegistryStore::clearKey(key);

    QCOMPARE(RegistryStore::readString(key, QStringLiteral("a")), QString());
    QCOMPARE(RegistryStore::readString(subKey, QStringLiteral("b")), QString());
    QCOMPARE(RegistryStore::readString(sibling, QStringLiteral("c")), u"3");
    QCOMPARE(RegistryStore::readString(key, QStringLiteral("a"), View::Registry64), u"4");
}

void TestRegistryStore::storeIsAnIniFileAtTheChosenPath()
{
    RegistryStore::writeValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Glimora"),
                              QStringLiteral("legacyCleanup"), true);
    // The file is read directly with no explicit save first, so writeValue() must already have put
    // the value on disk.
    QFile file(RegistryStore::storeFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY2(content.contains("[native]"), content.constData());
    // The name was written as "legacyCleanup"; the store keeps it in lower case.
    QVERIFY2(content.contains("legacycleanup=true"), content.constData());
}

void TestRegistryStore::machineGuid_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("machineId");
    QTest::addColumn<QString>("native");
    QTest::addColumn<QString>("view64");

    const QString guid = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    // The 32 digits are split 8-4-4-4-12 and lowered, and the line end is dropped: 0F1E2D3C 4B5A
    // 6978 8796 A5B4C3D2E1F0 becomes the guid above.
    QTest::newRow("machine id") << QString() << QByteArray("0F1E2D3C4B5A69788796A5B4C3D2E1F0\n")
                                << QString() << guid;
    QTest::newRow("stored value wins")
        << QStringLiteral("stored-guid") << QByteArray("0f1e2d3c4b5a69788796a5b4c3d2e1f0\n")
        << QString() << QStringLiteral("stored-guid");
    // An empty machine id means that the test creates no file, so this row covers a missing file
    // and not an empty one.
    QTest::newRow("no machine id file") << QString() << QByteArray() << QString() << QString();
    QTest::newRow("malformed machine id") << QString() << QByteArray("not-an-id\n") << QString()
                                          << QString();
}

void TestRegistryStore::machineGuid()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, machineId);
    QFETCH(QString, native);
    QFETCH(QString, view64);

    if (!stored.isEmpty())
        RegistryStore::writeValue(cryptographyKey, QStringLiteral("MachineGuid"), stored,
                                  View::Registry64);
    if (!machineId.isEmpty())
        writeMachineId(machineId);

    // Expected to be empty in every row: neither the derived guid nor the one stored in the 64-bit
    // view may show up in the native view.
    QCOMPARE(RegistryStore::readString(cryptographyKey, QStringLiteral("MachineGuid")), native);
    QCOMPARE(RegistryStore::readString(cryptographyKey, QStringLiteral("MachineGuid"),
                                       View::Registry64),
             view64);
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_registrystore.moc"
