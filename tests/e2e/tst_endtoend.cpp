#include "ProgramDriver.h"
#include "StoredCaseCheck.h"

#include "../support/IsolatedEnvironment.h"
#include "../support/SolidJpeg.h"
#include "../support/TemporaryBundle.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "documents/CasePhotosModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/GMLocalFileCaseDataProvider.h"
#include "storage/RequiredImageType.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The window's place and size, seeded into the settings the window restores. Left of the
// screen's centre, where the windows of other tests, centred, cover less of it.
constexpr QPoint WindowPosition(40, 40);
constexpr QSize WindowSize(1100, 800);

constexpr QSize PhotoSize(1200, 800);
const QColor FrontalPhotoColour(196, 140, 112);
const QColor RetractedPhotoColour(200, 60, 70);

// Upper bounds, not pauses: one start of the program takes several seconds under llvmpipe,
// and more on a machine busy with the rest of the suite.
constexpr int StartTimeoutMs = 90000;
constexpr int ScreenTimeoutMs = 30000;
constexpr int QuitTimeoutMs = 20000;

// What the screens show, in window coordinates of a window of WindowSize; the menu bar takes
// the top 43 rows, and dialogs are centred in the page below it. A modal dialog dims everything
// else, the menu bar included.
const QColor White(255, 255, 255);
const QColor DimmedWhite(191, 191, 191);
// The menu bar has the dark theme's background; the log-in and sign-up dialogs, light, dim it
// with their light theme's veil.
const QColor MenuBar(57, 57, 57);
const QColor DimmedMenuBar(92, 92, 92);
const QColor Accent(123, 209, 229);
const QColor PuckBlue(123, 209, 229);

const QList<Landmark> LoginScreen{
    {QStringLiteral("background"), {10, 60}, QColor(34, 52, 62)},
    {QStringLiteral("tooth of the header image"), {550, 300}, White},
    {QStringLiteral("ring of the header image"), {324, 345}, PuckBlue},
    // Exact: a dialog still fading out takes the clicks meant for the screen.
    {QStringLiteral("menu bar, not dimmed"), {1000, 20}, MenuBar, 2},
};
const QPoint CreateAccountButton(480, 724);
const QPoint LoginButton(660, 724);

const QList<Landmark> SignupForm{
    {QStringLiteral("dialog"), {385, 160}, White},
    {QStringLiteral("image above the form"), {520, 220}, PuckBlue},
    {QStringLiteral("Sign Up button"), {500, 660}, Accent},
    {QStringLiteral("dimmed menu bar"), {1000, 20}, DimmedMenuBar},
};

// The dialog shrinks to the success page: the form's place below it is dimmed background.
const QList<Landmark> SignupSuccess{
    {QStringLiteral("image of the success page"), {515, 393}, PuckBlue},
    {QStringLiteral("dimmed background below the dialog"), {550, 600}, QColor(89, 103, 109)},
    {QStringLiteral("dimmed menu bar"), {1000, 20}, DimmedMenuBar},
};

const QList<Landmark> LoginDialog{
    {QStringLiteral("dialog"), {400, 320}, White},
    {QStringLiteral("Login button"), {420, 460}, Accent},
    {QStringLiteral("dimmed tooth above the dialog"), {550, 260}, DimmedWhite},
    {QStringLiteral("dimmed menu bar"), {1000, 20}, DimmedMenuBar},
};

// The gallery page, and no "Initializing..." dialog over it.
const QList<Landmark> Gallery{
    {QStringLiteral("header bar"), {600, 60}, QColor(57, 57, 57)},
    {QStringLiteral("page"), {200, 300}, QColor(252, 252, 252)},
    {QStringLiteral("New Case button"), {945, 80}, Accent},
    {QStringLiteral("menu bar, not dimmed"), {1000, 20}, MenuBar},
};

// Where the screenshots of a failed run are kept: the temporary folder the test was given.
QString s_keptScreenshotsRoot;

struct Account
{
    QString firstName;
    QString lastName;
    QString phoneNumber;
    QString email;
    QString password;
};

const Account TestAccount{QStringLiteral("Avery"), QStringLiteral("Lindqvist"), QStringLiteral("5550142"),
                          QStringLiteral("avery.lindqvist@example.com"), QStringLiteral("smile-design-42")};

template<typename T>
bool finished(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, 30000);
}

// A stored case as the program leaves it once both photos are matched and a design is made;
// the fault names the one thing that is then taken away or spoilt.
enum class CaseFault {
    None,
    NoRetractedPhoto,
    UnreadableFrontalPhoto,
    NoRotation,
    NoMidline,
    NoFrontalMatchLine,
    NoRetractedMatchLine,
    NoVariation,
    DamagedScene,
};

bool storeCase(const QString &bundlePath, CaseFault fault)
{
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundlePath);
    GMCaseFile caseFile(QUuid::createUuid());
    caseFile.setDataProvider(provider);
    caseFile.createDefaultPhotos();
    caseFile.setFirstName(TestAccount.firstName);
    caseFile.setLastName(TestAccount.lastName);

    QImage frontal(PhotoSize, QImage::Format_RGB32);
    frontal.fill(FrontalPhotoColour);
    QImage retracted(PhotoSize, QImage::Format_RGB32);
    retracted.fill(RetractedPhotoColour);
    if (!finished(caseFile.setCasePhoto(frontal, {}, RequiredFrontal)))
        return false;
    caseFile.updatePhotoPresence(RequiredFrontal);
    if (fault != CaseFault::NoRetractedPhoto) {
        if (!finished(caseFile.setCasePhoto(retracted, {}, RequiredRetracted)))
            return false;
        caseFile.updatePhotoPresence(RequiredRetracted);
    }

    GMCaseCalibrationInfo &calibration = *caseFile.calibrationInfo();
    if (fault != CaseFault::NoRotation)
        calibration.setMainPhotoRotation(-2.5f);
    if (fault != CaseFault::NoMidline)
        calibration.setMidlineX(610);
    if (fault != CaseFault::NoFrontalMatchLine)
        calibration.primaryMatchLine() = QLineF(420, 430, 780, 430);
    if (fault != CaseFault::NoRetractedMatchLine)
        calibration.secondaryMatchLine() = QLineF(300, 410, 900, 415);
    caseFile.setCalibrationDirty();

    QString sceneId;
    if (fault != CaseFault::NoVariation) {
        const GMCaseSceneBuilder builder(caseFile.calibrationInfo());
        sceneId = caseFile.addScene({builder.buildDesignScene(caseFile.localCasePhotoPath(RequiredFrontal),
                                                              caseFile.localCasePhotoPath(RequiredRetracted), true)},
                                    QStringLiteral("Design"));
    }
    const QFuture<bool> saved = caseFile.save(true);
    if (!finished(saved) || !saved.result())
        return false;

    switch (fault) {
    case CaseFault::UnreadableFrontalPhoto:
        return writeBytes(caseFile.localCasePhotoPath(RequiredFrontal), QByteArray("not a photo"));
    case CaseFault::DamagedScene:
        return finished(provider->writeSceneData(QUuid::fromString(sceneId), QByteArray(64, '\xff')));
    default:
        return true;
    }
}

} // namespace

Q_DECLARE_METATYPE(CaseFault)

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void storedCaseCheck_data();
    void storedCaseCheck();
    void signUpQuitAndStartSignedIn();

private:
    // Settings as a returning user's window left them, and a folder of two photos to import.
    bool seedSettings();
    QString settingsPath() const;

    bool startProgram();
    bool showsLoginScreen();
    bool signUp(const Account &account);
    bool logIn(const Account &account);
    bool showsGallery();
    bool quitByShortcut();

    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::unique_ptr<QTemporaryDir> m_screenshots;
    std::unique_ptr<ProgramDriver> m_driver;
};

void TestEndToEnd::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
    m_screenshots = std::make_unique<QTemporaryDir>(s_keptScreenshotsRoot + QStringLiteral("/tst_endtoend-XXXXXX"));
    QVERIFY(m_environment->isValid());
    QVERIFY(m_screenshots->isValid());
    m_driver = std::make_unique<ProgramDriver>(*m_environment, m_screenshots->path());
}

void TestEndToEnd::cleanup()
{
    m_driver.reset();
    if (QTest::currentTestFailed()) {
        m_screenshots->setAutoRemove(false);
        QFile::copy(m_environment->logFolder() + QStringLiteral("/GlimoraLog.txt"),
                    m_screenshots->filePath(QStringLiteral("GlimoraLog.txt")));
        QFile::copy(settingsPath(), m_screenshots->filePath(QStringLiteral("Glimora.conf")));
        qInfo().noquote() << "screenshots, the program's log and settings kept in" << m_screenshots->path();
    }
    m_screenshots.reset();
    m_environment.reset();
}

void TestEndToEnd::storedCaseCheck_data()
{
    QTest::addColumn<CaseFault>("fault");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("problem");

    QTest::newRow("complete") << CaseFault::None << TestAccount.firstName << QString();
    QTest::newRow("other name") << CaseFault::None << QStringLiteral("Ava")
                                << QStringLiteral("names are \"Avery\" \"Lindqvist\"");
    QTest::newRow("no retracted photo") << CaseFault::NoRetractedPhoto << TestAccount.firstName
                                        << QStringLiteral("retracted photo not set");
    QTest::newRow("unreadable frontal photo") << CaseFault::UnreadableFrontalPhoto << TestAccount.firstName
                                              << QStringLiteral("frontal photo unreadable");
    QTest::newRow("no rotation") << CaseFault::NoRotation << TestAccount.firstName
                                 << QStringLiteral("main photo rotation not set");
    QTest::newRow("no midline") << CaseFault::NoMidline << TestAccount.firstName
                                << QStringLiteral("midline not set");
    QTest::newRow("no frontal match line") << CaseFault::NoFrontalMatchLine << TestAccount.firstName
                                           << QStringLiteral("frontal match line not set");
    QTest::newRow("no retracted match line") << CaseFault::NoRetractedMatchLine << TestAccount.firstName
                                             << QStringLiteral("retracted match line not set");
    QTest::newRow("no variation") << CaseFault::NoVariation << TestAccount.firstName
                                  << QStringLiteral("no variation");
    QTest::newRow("damaged scene") << CaseFault::DamagedScene << TestAccount.firstName
                                   << QStringLiteral("scene of the variation does not load");
}

void TestEndToEnd::storedCaseCheck()
{
    QFETCH(CaseFault, fault);
    QFETCH(QString, expectedName);
    QFETCH(QString, problem);

    const TemporaryBundle bundle;
    QVERIFY(bundle.isValid());
    QVERIFY(storeCase(bundle.path(), fault));

    const QString found = storedCaseProblem(bundle.path(), {expectedName, TestAccount.lastName});
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.startsWith(problem), qPrintable(found));
}

void TestEndToEnd::signUpQuitAndStartSignedIn()
{
    QVERIFY(seedSettings());
    ProgramDriver &driver = *m_driver;

    QVERIFY2(startProgram(), qPrintable(driver.failure()));
    QVERIFY2(showsLoginScreen(), qPrintable(driver.failure()));
    QVERIFY2(signUp(TestAccount), qPrintable(driver.failure()));
    QVERIFY2(logIn(TestAccount), qPrintable(driver.failure()));
    QVERIFY2(showsGallery(), qPrintable(driver.failure()));
    QVERIFY2(quitByShortcut(), qPrintable(driver.failure()));

    // The session outlives the program: the next start goes straight to the gallery.
    QVERIFY2(startProgram(), qPrintable(driver.failure()));
    QVERIFY2(showsGallery(), qPrintable(driver.failure()));
    QVERIFY2(!driver.logSinceStart().contains(QStringLiteral("Menu item selected -1")),
             "the login screen showed again");
    QVERIFY2(quitByShortcut(), qPrintable(driver.failure()));
}

bool TestEndToEnd::seedSettings()
{
    const QDir photos(m_environment->home() + QStringLiteral("/Pictures/Smile"));
    if (!photos.mkpath(QStringLiteral("."))
        || !writeBytes(photos.filePath(QStringLiteral("frontal.jpg")), solidJpeg(PhotoSize, FrontalPhotoColour))
        || !writeBytes(photos.filePath(QStringLiteral("retracted.jpg")), solidJpeg(PhotoSize, RetractedPhotoColour)))
        return false;

    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("windowWidth"), WindowSize.width());
    settings.setValue(QStringLiteral("windowHeight"), WindowSize.height());
    settings.setValue(QStringLiteral("x"), WindowPosition.x());
    settings.setValue(QStringLiteral("y"), WindowPosition.y());
    settings.setValue(QStringLiteral("lastImportFolder"), photos.path());
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString TestEndToEnd::settingsPath() const
{
    return m_environment->configHome() + QStringLiteral("/Quorvane Ltd/Glimora.conf");
}

bool TestEndToEnd::startProgram()
{
    // Every landmark's place holds for this size only.
    return m_driver->start(WindowSize, StartTimeoutMs);
}

bool TestEndToEnd::showsLoginScreen()
{
    return m_driver->waitForLog(QStringLiteral("Menu item selected -1"), ScreenTimeoutMs)
        && m_driver->waitForScreen(QStringLiteral("login-screen"), LoginScreen, ScreenTimeoutMs);
}

bool TestEndToEnd::signUp(const Account &account)
{
    ProgramDriver &driver = *m_driver;
    driver.click(CreateAccountButton);
    driver.waitForScreen(QStringLiteral("signup-form"), SignupForm, ScreenTimeoutMs);
    // The first name takes the keys when the form opens; Tab walks the form in its order.
    driver.typeText(account.firstName);
    driver.pressKey(QStringLiteral("Tab"));
    driver.typeText(account.lastName);
    driver.pressKey(QStringLiteral("Tab"));
    // The country selector: the first country after the placeholder.
    driver.pressKey(QStringLiteral("Down"));
    driver.pressKey(QStringLiteral("Tab"));
    driver.typeText(account.phoneNumber);
    driver.pressKey(QStringLiteral("Tab"));
    driver.typeText(account.email);
    driver.pressKey(QStringLiteral("Tab"));
    driver.typeText(account.password);
    driver.pressKey(QStringLiteral("Return"));
    driver.waitForScreen(QStringLiteral("signup-success"), SignupSuccess, ScreenTimeoutMs);
    // Signing up does not sign in: the dialog closes back to the login screen.
    driver.pressKey(QStringLiteral("Escape"));
    return driver.waitForScreen(QStringLiteral("login-screen-after-signup"), LoginScreen, ScreenTimeoutMs);
}

bool TestEndToEnd::logIn(const Account &account)
{
    ProgramDriver &driver = *m_driver;
    driver.click(LoginButton);
    driver.waitForScreen(QStringLiteral("login-dialog"), LoginDialog, ScreenTimeoutMs);
    // The address field takes the keys; Return moves on to the empty password, then logs in.
    driver.typeText(account.email);
    driver.pressKey(QStringLiteral("Return"));
    driver.typeText(account.password);
    return driver.pressKey(QStringLiteral("Return"));
}

bool TestEndToEnd::showsGallery()
{
    return m_driver->waitForLog(QStringLiteral("Menu item selected 0"), ScreenTimeoutMs)
        && m_driver->waitForScreen(QStringLiteral("gallery"), Gallery, ScreenTimeoutMs);
}

bool TestEndToEnd::quitByShortcut()
{
    return m_driver->pressKey(QStringLiteral("ctrl+q")) && m_driver->waitForExit(QuitTimeoutMs);
}

int main(int argc, char *argv[])
{
    // Taken before the isolation moves the temporary folder into its own, which goes at the end.
    s_keptScreenshotsRoot = QDir::tempPath();
    const IsolatedEnvironment isolation;
    isolation.applyToThisProcess();
    IsolatedEnvironment::useProgramNames();
    QGuiApplication app(argc, argv);
    TestEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_endtoend.moc"
