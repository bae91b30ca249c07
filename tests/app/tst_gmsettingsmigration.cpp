#include "GMSettingsMigration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString landmarkModel = QLatin1String(GMSettingsMigration::landmarkModelFile);
using Wipe = GMSettingsMigration::ExtensionWipe;

} // namespace

Q_DECLARE_METATYPE(Wipe)

class TestGMSettingsMigration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void wipeDecision_data();
    void wipeDecision();
    void extensionFolderAfterStart_data();
    void extensionFolderAfterStart();
    void missingFolderStaysMissing();
    void obsoleteGroupIsRemoved();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QSettings> m_settings;
};

void TestGMSettingsMigration::init()
{
    QVERIFY(m_folder.isValid());
    m_settings = std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("settings-%1.ini")
                                                                   .arg(QTest::currentDataTag()).remove(QLatin1Char(' '))),
                                             QSettings::IniFormat);
    m_settings->clear();
}

void TestGMSettingsMigration::wipeDecision_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("client");
    QTest::addColumn<Wipe>("wipe");

    QTest::newRow("first start") << "" << "" << Wipe::None;
    QTest::newRow("first start with a client") << "" << "33" << Wipe::None;
    QTest::newRow("3.1.4 with client") << "3.1.4" << "33" << Wipe::AllButLandmarkModel;
    QTest::newRow("3.1.9 is below 3.2") << "3.1.9" << "33" << Wipe::AllButLandmarkModel;
    QTest::newRow("3.1 itself") << "3.1" << "33" << Wipe::AllButLandmarkModel;
    QTest::newRow("3.1.4 without client") << "3.1.4" << "" << Wipe::All;
    QTest::newRow("3.5.0 without client") << "3.5.0" << "" << Wipe::All;
    QTest::newRow("2.9") << "2.9" << "33" << Wipe::All;
    QTest::newRow("3.0.7") << "3.0.7" << "33" << Wipe::All;
    QTest::newRow("unparsable") << "three" << "33" << Wipe::All;
    QTest::newRow("3.2.0") << "3.2.0" << "33" << Wipe::None;
    QTest::newRow("3.5.0") << "3.5.0" << "33" << Wipe::None;
    QTest::newRow("3.10 is above 3.2") << "3.10" << "33" << Wipe::None;
    QTest::newRow("other client") << "3.5.0" << "12" << Wipe::None;
}

void TestGMSettingsMigration::wipeDecision()
{
    QFETCH(QString, version);
    QFETCH(QString, client);
    QFETCH(Wipe, wipe);

    QCOMPARE(GMSettingsMigration::extensionWipeFor(version, client), wipe);
}

void TestGMSettingsMigration::extensionFolderAfterStart_data()
{
    QTest::addColumn<QVariant>("version");
    QTest::addColumn<QVariant>("client");
    QTest::addColumn<QStringList>("remaining");

    const QStringList all{landmarkModel, QStringLiteral("model.bin"), QStringLiteral("Shape_Predictor_68_Face_Landmarks.dat")};
    QTest::newRow("first start") << QVariant() << QVariant() << all;
    QTest::newRow("3.1.4 with client") << QVariant(QStringLiteral("3.1.4")) << QVariant(QStringLiteral("33"))
                                       << QStringList{landmarkModel};
    QTest::newRow("3.1.4 without client") << QVariant(QStringLiteral("3.1.4")) << QVariant() << QStringList();
    QTest::newRow("2.9") << QVariant(QStringLiteral("2.9")) << QVariant(QStringLiteral("33")) << QStringList();
    QTest::newRow("3.2.0") << QVariant(QStringLiteral("3.2.0")) << QVariant(QStringLiteral("33")) << all;
    QTest::newRow("3.5.0") << QVariant(QStringLiteral("3.5.0")) << QVariant(QStringLiteral("33")) << all;
}

void TestGMSettingsMigration::extensionFolderAfterStart()
{
    QFETCH(QVariant, version);
    QFETCH(QVariant, client);
    QFETCH(QStringList, remaining);

    const QTemporaryDir extensions;
    QVERIFY(extensions.isValid());
    // The model's name differs only in case from a file that is not the model.
    for (const QString &name : {landmarkModel, QStringLiteral("model.bin"), QStringLiteral("Shape_Predictor_68_Face_Landmarks.dat")}) {
        QFile file(extensions.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Folders are never removed, whatever the wipe.
    QVERIFY(QDir(extensions.path()).mkdir(QStringLiteral("nested")));
    QFile nested(extensions.filePath(QStringLiteral("nested/kept.bin")));
    QVERIFY(nested.open(QIODevice::WriteOnly));
    nested.close();
    if (version.isValid())
        m_settings->setValue(QStringLiteral("lastRunVersion"), version);
    if (client.isValid())
        m_settings->setValue(QStringLiteral("lastRunClient"), client);

    GMSettingsMigration::migrate(*m_settings, extensions.path(), QStringLiteral("3.5.0"));

    QStringList files = QDir(extensions.path()).entryList(QDir::Files);
    files.sort();
    remaining.sort();
    QCOMPARE(files, remaining);
    QVERIFY(QFile::exists(extensions.filePath(QStringLiteral("nested/kept.bin"))));
    // Every start records itself, the first one too.
    QCOMPARE(m_settings->value(QStringLiteral("lastRunVersion")).toString(), QStringLiteral("3.5.0"));
    QCOMPARE(m_settings->value(QStringLiteral("lastRunClient")).toString(), QStringLiteral("33"));

    // The next start of the same version deletes nothing more.
    GMSettingsMigration::migrate(*m_settings, extensions.path(), QStringLiteral("3.5.0"));
    QStringList again = QDir(extensions.path()).entryList(QDir::Files);
    again.sort();
    QCOMPARE(again, remaining);
}

void TestGMSettingsMigration::missingFolderStaysMissing()
{
    const QString missing = m_folder.filePath(QStringLiteral("no-extensions"));
    m_settings->setValue(QStringLiteral("lastRunVersion"), QStringLiteral("2.0"));
    GMSettingsMigration::migrate(*m_settings, missing, QStringLiteral("3.5.0"));
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(m_settings->value(QStringLiteral("lastRunVersion")).toString(), QStringLiteral("3.5.0"));
}

void TestGMSettingsMigration::obsoleteGroupIsRemoved()
{
    m_settings->setValue(QStringLiteral("Dropbox/token"), QStringLiteral("secret"));
    m_settings->setValue(QStringLiteral("Dropbox/nested/key"), 1);
    m_settings->setValue(QStringLiteral("DropboxFolder"), QStringLiteral("kept"));
    GMSettingsMigration::removeObsoleteGroups(*m_settings);
    QVERIFY(!m_settings->childGroups().contains(QStringLiteral("Dropbox")));
    QCOMPARE(m_settings->value(QStringLiteral("DropboxFolder")).toString(), QStringLiteral("kept"));
}

QTEST_GUILESS_MAIN(TestGMSettingsMigration)
#include "tst_gmsettingsmigration.moc"
