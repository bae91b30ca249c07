/*
 * Tests the removal of an old installation that is found through the registry and taken away by
 * its own uninstaller. The machine is imitated: the registry is a file, the program-files folder
 * lies in a temporary folder, the uninstaller is a shell script that records its arguments, and
 * shortcuts are symbolic links. A test builds such an installation, creates the cleanup object,
 * lets it remove or skip, and then checks the shortcuts, registry, settings and recorded
 * arguments. A second object stands for the next start of the program and shows whether the user
 * would be asked again.
 */
#include "GMLegacyInstallCleanup.h"

#include "GMTimeScale.h"
#include "RegistryStore.h"
#include "WindowsSystem.h"
#include "../support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using WindowsLayer::RegistryStore;

namespace {

const QString legacyKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Glimora");

// How the imitated uninstaller behaves: it ends with code 0, ends with another code, never ends by
// itself, or cannot be started at all.
enum class Uninstaller { Succeeds, Fails, Hangs, CannotStart };

QString startMenuFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
           + QStringLiteral("/Quorvane Ltd");
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Whether the cleanup's prompt came, once the event loop has run the timers that were due
// when it was made.
int promptsAfterEventLoop(QSignalSpy &spy)
{
    bool loopRan = false;
    QTimer::singleShot(0, [&loopRan] { loopRan = true; });
    // If the event loop does not get to the timer in time, -1 is returned. That matches neither 0
    // nor 1, so the calling comparison fails.
    if (!QTest::qWaitFor([&loopRan] { return loopRan; }, 20000))
        return -1;
    // The count covers everything since the spy was made. A second call that still gives 1
    // therefore shows that the prompt was not repeated.
    return int(spy.count());
}

} // namespace

// Needed so that Uninstaller can be a column of test data. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Uninstaller)

class TestGMLegacyInstallCleanup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for each of its data
    // rows, so no row sees what an earlier one left.
    void init();
    void cleanup();

    void promptOnlyForAnUninstallerInsideProgramFiles_data();
    void promptOnlyForAnUninstallerInsideProgramFiles();
    void refusedElevationDeletesNothingAndMayBeRetried();
    void successRemovesWhatBelongsToTheOldInstallation_data();
    void successRemovesWhatBelongsToTheOldInstallation();
    void failedUninstallKeepsEverything_data();
    void failedUninstallKeepsEverything();
    void skipForNowForgetsTheSettingAndPromptsAgain();

private:
    QString path(const QString &relative) const;
    void writeUninstaller(const QString &folder, Uninstaller behaviour) const;
    // The old installation in the program files, registered and with an uninstaller; its
    // folder as the cleanup names it. Registered through a link, the registry names
    // "Program Files/Glimora", a link to the installation's real folder.
    QString installOldRelease(Uninstaller behaviour, bool registeredThroughLink = false) const;
    void writeCleanupSettings() const;
    QStringList recordedArguments() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestGMLegacyInstallCleanup::init()
{
    // The folder must exist before the first call of path(), which the next steps use.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Moves the registry into a file of the new folder, so it starts out empty and the tests leave
    // no keys behind.
    RegistryStore::setStoreFilePath(path(QStringLiteral("registry.ini")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("Program Files"))));
    // Only folders below this one count as program files in the tests.
    WindowsLayer::setProgramFilesFolders({path(QStringLiteral("Program Files"))});
    // Undoes the shortened wait of the row in which the uninstaller hangs. Without it, later
    // uninstallers would have only 120 ms.
    setGmTimeScale(1.0);
    // Settings do not lie in the folder made above, so they have to be emptied separately.
    QSettings().clear();
}

void TestGMLegacyInstallCleanup::cleanup()
{
    // Both lie in this test program's own temporary home.
    QDir(startMenuFolder()).removeRecursively();
    QDir(desktopFolder()).removeRecursively();
    // Destroying the object deletes the folder with the registry file, the installation and the
    // recorded arguments.
    m_dir.reset();
}

QString TestGMLegacyInstallCleanup::path(const QString &relative) const
{
    // Usable only between init() and cleanup(), while the folder exists. The parts are joined as
    // they are, so a ".." in the relative path survives, which one of the rows needs.
    return m_dir->path() + QLatin1Char('/') + relative;
}

void TestGMLegacyInstallCleanup::writeUninstaller(const QString &folder,
                                                  Uninstaller behaviour) const
{
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/Uninstall.exe"));
    // Truncating lets a test replace an uninstaller it wrote before, as the retry after a refusal
    // does.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (behaviour == Uninstaller::CannotStart) {
        file.write("not a program");
        file.close();
        // Without the right to execute, starting the file fails. That takes the place of a user
        // who refuses the elevation.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        return;
    }
    // The script writes its arguments one a line to a file that recordedArguments() reads. The
    // redirection replaces the file, so it holds the last run only, and the quotes keep a path
    // with spaces together.
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '"
                        + QFile::encodeName(path(QStringLiteral("uninstall-arguments")))
                        + "'\n";
    switch (behaviour) {
    case Uninstaller::Succeeds:
        script += "exit 0\n";
        break;
    case Uninstaller::Fails:
        // The failure row expects this number in the warning, so both have to change together.
        script += "exit 3\n";
        break;
    case Uninstaller::Hangs:
        // Its standard input stays open: it ends only when it is killed.
        script += "read line\n";
        break;
    case Uninstaller::CannotStart:
        break;
    }
    file.write(script);
    // The file must be closed before it is run: Linux refuses to start a program that is still
    // open for writing.
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QString TestGMLegacyInstallCleanup::installOldRelease(Uninstaller behaviour,
                                                      bool registeredThroughLink) const
{
    // The folder the registry names. Normally it is the installation's real folder; through a
    // link, the real one is "Glimora 1.9" beside it.
    const QString registered = path(QStringLiteral("Program Files/Glimora"));
    const QString folder =
        registeredThroughLink ? path(QStringLiteral("Program Files/Glimora 1.9")) : registered;
    writeUninstaller(folder, behaviour);
    if (registeredThroughLink)
        QFile::link(folder, registered);
    RegistryStore::writeValue(legacyKey, QStringLiteral("."), QDir::toNativeSeparators(registered));
    // A value in a subkey lets the success test check that the whole key goes, not only its own
    // value.
    RegistryStore::writeValue(legacyKey + QStringLiteral("\\Components"), QStringLiteral("Main"),
                              1);
    // The cleanup reports the folder with links resolved, so the expected path is resolved too.
    // This works only now that the folder exists, as a missing one would give an empty path.
    return QFileInfo(folder).canonicalFilePath();
}

void TestGMLegacyInstallCleanup::writeCleanupSettings() const
{
    QSettings settings;
    // legacyCleanup is both a value and a group with a value inside, and forgetting the setting
    // has to remove both. The language is unrelated and must survive.
    settings.setValue(QStringLiteral("legacyCleanup"), QStringLiteral("offered"));
    settings.setValue(QStringLiteral("legacyCleanup/offers"), 2);
    settings.setValue(QStringLiteral("language"), QStringLiteral("de"));
}

QStringList TestGMLegacyInstallCleanup::recordedArguments() const
{
    // Without the file the uninstaller has not run since the record was last removed, and the list
    // is empty.
    QFile file(path(QStringLiteral("uninstall-arguments")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestGMLegacyInstallCleanup::promptOnlyForAnUninstallerInsideProgramFiles_data()
{
    // Paths relative to the test folder; "Program Files" is the machine's program-files folder.
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QString>("uninstallerIn");
    QTest::addColumn<QString>("linkFrom");
    QTest::addColumn<QString>("linkTo");
    QTest::addColumn<QString>("expected");

    const QString installed = QStringLiteral("Program Files/Glimora");
    const QString elsewhere = QStringLiteral("Elsewhere/Glimora");

    // An uninstaller lies in the right place, but nothing is registered, so it is not looked for
    // and no prompt comes.
    QTest::newRow("no key") << QString() << QStringLiteral(".") << installed << QString()
                            << QString() << QString();
    QTest::newRow("no uninstaller") << installed << QStringLiteral(".") << QString() << QString()
                                    << QString() << QString();
    QTest::newRow("outside program files") << elsewhere << QStringLiteral(".") << elsewhere
                                           << QString() << QString() << QString();
    // "Program Files (x86)" begins with "Program Files". Comparing the text without a separator
    // would accept it.
    QTest::newRow("sibling sharing the name's start")
        << QStringLiteral("Program Files (x86)/Glimora") << QStringLiteral(".")
        << QStringLiteral("Program Files (x86)/Glimora") << QString() << QString() << QString();
    // As text the path begins with "Program Files/", yet it leads to Elsewhere/Glimora. An
    // uninstaller really is there, so only the place can be the reason to turn it down.
    QTest::newRow("parent steps lead outside")
        << QStringLiteral("Program Files/../Elsewhere/Glimora") << QStringLiteral(".") << elsewhere
        << QString() << QString() << QString();
    // The folder has to lie below program files. Were the folder itself accepted, all the programs
    // in it would count as the old installation.
    QTest::newRow("the program-files folder itself")
        << QStringLiteral("Program Files") << QStringLiteral(".")
        << QStringLiteral("Program Files") << QString() << QString() << QString();
    // The registered path is inside program files, but it is a link to a folder outside, and what
    // counts is where it leads.
    QTest::newRow("link leads outside") << installed << QStringLiteral(".") << elsewhere
                                        << installed << elsewhere << QString();
    // Here the link ends inside program files, so it is accepted, and the expected folder is its
    // destination and not the registered name.
    QTest::newRow("link stays inside")
        << installed << QStringLiteral(".") << QStringLiteral("Program Files/Glimora 1.9")
        << installed << QStringLiteral("Program Files/Glimora 1.9")
        << QStringLiteral("Program Files/Glimora 1.9");
    QTest::newRow("default value") << installed << QStringLiteral(".") << installed << QString()
                                   << QString() << installed;
    // This row registers the same folder as the one before and differs only in the value name.
    // Both forms have to be found.
    QTest::newRow("value with the empty name")
        << installed << QString() << installed << QString() << QString() << installed;
}

void TestGMLegacyInstallCleanup::promptOnlyForAnUninstallerInsideProgramFiles()
{
    QFETCH(QString, registered);
    QFETCH(QString, valueName);
    QFETCH(QString, uninstallerIn);
    QFETCH(QString, linkFrom);
    QFETCH(QString, linkTo);
    QFETCH(QString, expected);

    // The link is made first. Creating the registered path below would otherwise put a real folder
    // in its place, and the link could not be made.
    if (!linkFrom.isEmpty()) {
        QVERIFY(QDir().mkpath(path(linkTo)));
        QVERIFY(QFile::link(path(linkTo), path(linkFrom)));
    }
    if (!uninstallerIn.isEmpty())
        writeUninstaller(path(uninstallerIn), Uninstaller::Succeeds);
    if (!registered.isEmpty()) {
        QVERIFY(QDir().mkpath(path(registered)));
        RegistryStore::writeValue(legacyKey, valueName, QDir::toNativeSeparators(path(registered)));
    }
    // Stays empty where no installation may be found. Otherwise it is resolved like the path the
    // cleanup reports, since the temporary folder itself may lie behind a link.
    const QString expectedDir = expected.isEmpty()
                                    ? QString()
                                    : QDir::toNativeSeparators(
                                          QFileInfo(path(expected)).canonicalFilePath());

    // Declared before its child, so the child is destroyed first and leaves the owner's list. The
    // other way round, the owner would delete an object on the stack.
    QObject owner;
    GMLegacyInstallCleanup cleanup(&owner);
    // Connected only now, as the owner does: a prompt sent from the constructor would be lost.
    QSignalSpy prompts(&cleanup, &GMLegacyInstallCleanup::promptRequested);
    QCOMPARE(cleanup.installDir(), expectedDir);
    QCOMPARE(GMLegacyInstallCleanup::findLegacyInstallDir(), expectedDir);
    QCOMPARE(promptsAfterEventLoop(prompts), expectedDir.isEmpty() ? 0 : 1);
    // Running the event loop once more must not raise the count: the prompt comes once for each
    // object.
    QCOMPARE(promptsAfterEventLoop(prompts), expectedDir.isEmpty() ? 0 : 1);
}

void TestGMLegacyInstallCleanup::refusedElevationDeletesNothingAndMayBeRetried()
{
    const QString installDir = installOldRelease(Uninstaller::CannotStart);
    const QStringList shortcuts{startMenuFolder() + QStringLiteral("/Glimora.lnk"),
                                startMenuFolder() + QStringLiteral("/Uninstall.lnk"),
                                desktopFolder() + QStringLiteral("/Glimora.lnk")};
    QVERIFY(QDir().mkpath(startMenuFolder()));
    QVERIFY(QDir().mkpath(desktopFolder()));
    // The program file does not exist, so these links dangle. They are checked with isSymLink(),
    // because exists() follows a link and would report them as missing.
    for (const QString &shortcut : shortcuts)
        QVERIFY(QFile::link(installDir + QStringLiteral("/Glimora.exe"), shortcut));
    writeCleanupSettings();

    GMLegacyInstallCleanup cleanup(nullptr);
    QCOMPARE(cleanup.installDir(), installDir);
    // The warning has to be announced before the call that causes it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Legacy uninstall elevation failed, error 5$")));
    QVERIFY(!cleanup.removeNow());

    // The object keeps the folder after a refusal, which makes the second try below possible
    // without a new start.
    QCOMPARE(cleanup.installDir(), installDir);
    for (const QString &shortcut : shortcuts)
        QVERIFY2(QFileInfo(shortcut).isSymLink(), qPrintable(shortcut));
    QVERIFY(!RegistryStore::readString(legacyKey, QStringLiteral(".")).isEmpty());
    QVERIFY(QSettings().contains(QStringLiteral("legacyCleanup/offers")));
    QCOMPARE(GMLegacyInstallCleanup::findLegacyInstallDir(), installDir);

    // The user may say yes on a second try in the same run.
    writeUninstaller(installDir, Uninstaller::Succeeds);
    // The replaced uninstaller can be started, so the same object now succeeds and forgets the
    // folder.
    QVERIFY(cleanup.removeNow());
    QVERIFY(cleanup.installDir().isEmpty());
}

void TestGMLegacyInstallCleanup::successRemovesWhatBelongsToTheOldInstallation_data()
{
    // Where each shortcut points: into the old installation, into another folder, or there is
    // no such shortcut.
    QTest::addColumn<QString>("startMenuProgram");
    QTest::addColumn<QString>("startMenuUninstaller");
    QTest::addColumn<QString>("desktopProgram");
    QTest::addColumn<bool>("unrelatedStartMenuEntry");
    // The old shortcuts then point through the registered link.
    QTest::addColumn<bool>("registeredThroughLink");

    // Markers for the data rows only: "old" and "other" name the folder a shortcut leads to, and
    // an empty string means that the shortcut is not created.
    const QString old = QStringLiteral("old");
    const QString other = QStringLiteral("other");

    QTest::newRow("only old shortcuts") << old << old << old << false << false;
    QTest::newRow("shortcuts of another installation") << old << other << other << false << false;
    QTest::newRow("unrelated entry in the start-menu folder") << old << old << old << true << false;
    QTest::newRow("no shortcuts") << QString() << QString() << QString() << false << false;
    QTest::newRow("registered through a link") << old << old << other << false << true;
}

void TestGMLegacyInstallCleanup::successRemovesWhatBelongsToTheOldInstallation()
{
    QFETCH(QString, startMenuProgram);
    QFETCH(QString, startMenuUninstaller);
    QFETCH(QString, desktopProgram);
    QFETCH(bool, unrelatedStartMenuEntry);
    QFETCH(bool, registeredThroughLink);

    const QString installDir = installOldRelease(Uninstaller::Succeeds, registeredThroughLink);
    // In the row with the link, shortcuts point to "Program Files/Glimora" while the cleanup
    // reports "Program Files/Glimora 1.9". They must be recognized as old all the same.
    const QString oldDir =
        registeredThroughLink ? path(QStringLiteral("Program Files/Glimora")) : installDir;
    // The name begins like that of the old folder, so a shortcut to "Glimora 2" would be removed
    // by mistake if paths were compared as text without a separator.
    const QString otherDir = path(QStringLiteral("Program Files/Glimora 2"));
    QVERIFY(QDir().mkpath(otherDir));
    QVERIFY(QDir().mkpath(startMenuFolder()));
    QVERIFY(QDir().mkpath(desktopFolder()));

    // The uninstaller has removed the files the shortcuts point to, so the links dangle.
    const QList<std::pair<QString, QString>> shortcuts{
        {startMenuFolder() + QStringLiteral("/Glimora.lnk"), startMenuProgram},
        {startMenuFolder() + QStringLiteral("/Uninstall.lnk"), startMenuUninstaller},
        {desktopFolder() + QStringLiteral("/Glimora.lnk"), desktopProgram},
    };
    for (const auto &[shortcut, pointsTo] : shortcuts) {
        if (pointsTo.isEmpty())
            continue;
        // The target takes its name from the shortcut: Uninstall.lnk marked "old" points to
        // Uninstall.exe in the old folder.
        const QString target = (pointsTo == QLatin1String("old") ? oldDir : otherDir)
                               + QLatin1Char('/') + QFileInfo(shortcut).completeBaseName()
                               + QStringLiteral(".exe");
        QVERIFY(QFile::link(target, shortcut));
    }
    const QString unrelatedEntry = startMenuFolder() + QStringLiteral("/Readme.txt");
    if (unrelatedStartMenuEntry) {
        QFile file(unrelatedEntry);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    writeCleanupSettings();

    GMLegacyInstallCleanup cleanup(nullptr);
    QCOMPARE(cleanup.installDir(), installDir);
    QVERIFY(cleanup.removeNow());

    // The uninstaller was started with exactly this one argument.
    QCOMPARE(recordedArguments(), QStringList{QStringLiteral("/S")});
    QVERIFY(cleanup.installDir().isEmpty());
    // The start-menu folder may go only when nothing foreign is left in it. With the other
    // uninstaller's shortcut there it stays; a foreign shortcut on the desktop makes no
    // difference.
    bool startMenuHoldsOther = unrelatedStartMenuEntry;
    for (const auto &[shortcut, pointsTo] : shortcuts) {
        const bool kept = pointsTo == QLatin1String("other");
        QVERIFY2(QFileInfo(shortcut).isSymLink() == kept, qPrintable(shortcut));
        if (kept && shortcut.startsWith(startMenuFolder()))
            startMenuHoldsOther = true;
    }
    QCOMPARE(QFileInfo::exists(startMenuFolder()), startMenuHoldsOther);
    QCOMPARE(QFileInfo::exists(unrelatedEntry), unrelatedStartMenuEntry);
    // The desktop folder belongs to the user and stays, even when its last shortcut was removed.
    QVERIFY(QFileInfo::exists(desktopFolder()));

    QVERIFY(RegistryStore::readString(legacyKey, QStringLiteral(".")).isEmpty());
    QVERIFY(RegistryStore::readString(legacyKey + QStringLiteral("\\Components"),
                                      QStringLiteral("Main"))
                .isEmpty());
    // The group is checked apart from the value of the same name, since removing one does not show
    // that the other is gone.
    QSettings settings;
    QVERIFY(!settings.contains(QStringLiteral("legacyCleanup")));
    QVERIFY(!settings.contains(QStringLiteral("legacyCleanup/offers")));
    QCOMPARE(settings.value(QStringLiteral("language")).toString(), u"de");

    // Nothing is left to remove, and the uninstaller is not started again.
    QVERIFY(QFile::remove(path(QStringLiteral("uninstall-arguments"))));
    QVERIFY(!cleanup.removeNow());
    QVERIFY(recordedArguments().isEmpty());

    // The old folder and its uninstaller may remain, but without the registry entry the next
    // start offers nothing.
    QVERIFY(QFileInfo::exists(installDir + QStringLiteral("/Uninstall.exe")));
    // The script does not delete itself, so an uninstaller is still in the right place. Only the
    // missing registry entry keeps this object from finding it.
    GMLegacyInstallCleanup nextStart(nullptr);
    QSignalSpy prompts(&nextStart, &GMLegacyInstallCleanup::promptRequested);
    QVERIFY(nextStart.installDir().isEmpty());
    QCOMPARE(promptsAfterEventLoop(prompts), 0);
}

void TestGMLegacyInstallCleanup::failedUninstallKeepsEverything_data()
{
    QTest::addColumn<Uninstaller>("behaviour");
    QTest::addColumn<double>("timeScale");
    QTest::addColumn<QString>("warning");

    // The pattern is bound at both ends, so the warning has to give the script's exit code and
    // nothing more.
    QTest::newRow("exit code not 0") << Uninstaller::Fails << 1.0
                                     << QStringLiteral("^Legacy uninstall failed, exit code 3$");
    // Two minutes shrunk to 120 ms.
    QTest::newRow("wait ran out") << Uninstaller::Hangs << 0.001
                                  << QStringLiteral("^Legacy uninstall did not end within 120 ms$");
}

void TestGMLegacyInstallCleanup::failedUninstallKeepsEverything()
{
    QFETCH(Uninstaller, behaviour);
    QFETCH(double, timeScale);
    QFETCH(QString, warning);

    const QString installDir = installOldRelease(behaviour);
    const QString shortcut = startMenuFolder() + QStringLiteral("/Glimora.lnk");
    QVERIFY(QDir().mkpath(startMenuFolder()));
    QVERIFY(QFile::link(installDir + QStringLiteral("/Glimora.exe"), shortcut));
    writeCleanupSettings();
    // Set before the removal, as the wait for the uninstaller is scaled by it.
    setGmTimeScale(timeScale);

    GMLegacyInstallCleanup cleanup(nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(!cleanup.removeNow());

    // A failed run changes nothing: folder, shortcut, registry and settings are as before, so the
    // removal can be offered again.
    QCOMPARE(cleanup.installDir(), installDir);
    QVERIFY(QFileInfo(shortcut).isSymLink());
    QVERIFY(!RegistryStore::readString(legacyKey, QStringLiteral(".")).isEmpty());
    QVERIFY(QSettings().contains(QStringLiteral("legacyCleanup/offers")));

    GMLegacyInstallCleanup nextStart(nullptr);
    QSignalSpy prompts(&nextStart, &GMLegacyInstallCleanup::promptRequested);
    // Found and offered anew, since the failure left the registry entry in place.
    QCOMPARE(nextStart.installDir(), installDir);
    QCOMPARE(promptsAfterEventLoop(prompts), 1);
}

void TestGMLegacyInstallCleanup::skipForNowForgetsTheSettingAndPromptsAgain()
{
    const QString installDir = installOldRelease(Uninstaller::Succeeds);
    writeCleanupSettings();

    GMLegacyInstallCleanup cleanup(nullptr);
    cleanup.skipForNow();

    QSettings settings;
    // Skipping removes the stored value and its group but leaves other settings alone.
    QVERIFY(!settings.contains(QStringLiteral("legacyCleanup")));
    QVERIFY(!settings.contains(QStringLiteral("legacyCleanup/offers")));
    QCOMPARE(settings.value(QStringLiteral("language")).toString(), u"de");
    // The installation is still known and its uninstaller was not started: skipping only puts off
    // the decision.
    QCOMPARE(cleanup.installDir(), installDir);
    QVERIFY(recordedArguments().isEmpty());

    GMLegacyInstallCleanup nextStart(nullptr);
    QSignalSpy prompts(&nextStart, &GMLegacyInstallCleanup::promptRequested);
    QCOMPARE(nextStart.installDir(), installDir);
    // The skip is not remembered, so the next start asks once more.
    QCOMPARE(promptsAfterEventLoop(prompts), 1);
}

// Provides the main function of this test program.
GLIMORA_ISOLATED_TEST_MAIN(TestGMLegacyInstallCleanup, QCoreApplication)
#include "tst_gmlegacyinstallcleanup.moc"
