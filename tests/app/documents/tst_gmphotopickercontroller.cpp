/*
 * Tests a photo picker item against two kinds of platform: the desktop, where every open() is
 * refused and the path stays empty, and a fake one whose pickers open. The fake controller
 * overrides the factory method, so the real item code runs on top of a FakePicker. Picker and test
 * share a PlatformJournal: the picker records its creation, destruction and opened sources there,
 * while the test sets the path and fires the stored callback. The journal has to outlive the
 * controller, as the picker writes to it even while being destroyed.
 */
#include "GMQmlTypes.h"
#include "documents/DesktopPhotoPicker.h"
#include "documents/GMPhotoPickerController.h"
#include "documents/PhotoPickerPlatformImpl.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// What a platform with a picker went through, kept beyond the implementation's lifetime.
struct PlatformJournal
{
    int created = 0;
    int destroyed = 0;
    QList<GMPhotoPickerController::Source> opened;
    // Read afresh on each imagePath() call, so a test can change the path without reaching the
    // picker.
    QString path;
    // The callback the controller hands to its platform. It is empty until the first picker is
    // made.
    std::function<void()> imageAvailable;
};

// A platform whose pickers open and whose chosen path the test sets.
class FakePicker : public PhotoPickerPlatformImpl
{
public:
    FakePicker(PlatformJournal &journal, std::function<void()> imageAvailable) : m_journal(journal)
    {
        ++m_journal.created;
        // Moved into the journal; the picker keeps no copy, so only the test can announce an
        // image.
        m_journal.imageAvailable = std::move(imageAvailable);
    }
    ~FakePicker() override { ++m_journal.destroyed; }

    // Accepts every source and logs it in call order. Opening neither changes the path nor fires
    // the callback.
    bool open(GMPhotoPickerController::Source source) override
    {
        m_journal.opened.append(source);
        return true;
    }
    QString imagePath() const override { return m_journal.path; }

private:
    PlatformJournal &m_journal;
};

class FakePlatformPickerController : public GMPhotoPickerController
{
public:
    explicit FakePlatformPickerController(PlatformJournal &journal) : m_journal(journal) { }

protected:
    // A call from the base class constructor would not reach this override, and m_journal would
    // not be bound yet. The platform therefore has to be made after construction.
    std::unique_ptr<PhotoPickerPlatformImpl> createPlatformImpl(std::function<void()> imageAvailable) override
    {
        return std::make_unique<FakePicker>(m_journal, std::move(imageAvailable));
    }

private:
    PlatformJournal &m_journal;
};

} // namespace

// The photo picker item: on the desktop no source opens and no path arrives; with a platform
// that has pickers it forwards the source, follows the platform's path and makes one platform
// implementation on first use, gone with the item.
class TestGMPhotoPickerController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void desktopOffersNoSource_data();
    void desktopOffersNoSource();
    void desktopPathIsEmptyBeforeAnyOpen();
    void platformMadeOnFirstUse_data();
    void platformMadeOnFirstUse();
    void newPathIsAnnounced();
};

// Runs once before all tests, as the import in the QML text below resolves only after the types
// are registered.
void TestGMPhotoPickerController::initTestCase()
{
    gmRegisterQmlTypes();
}

// Fixes the number behind each name as well, since the QML text keeps the source as an int.
void TestGMPhotoPickerController::desktopOffersNoSource_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");

    QTest::newRow("camera") << "Camera" << 0;
    QTest::newRow("photo library") << "PhotoLibrary" << 1;
    QTest::newRow("file provider") << "FileProvider" << 2;
}

void TestGMPhotoPickerController::desktopOffersNoSource()
{
    QFETCH(QString, name);
    QFETCH(int, value);

    // The popover names the source through the item's type and opens it from a handler.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport com.quorvane.viewcontrollers 1.0\n"
                                     "GMPhotoPickerController {\n"
                                     "    property int source: GMPhotoPickerController.%1\n"
                                     "    function openSource() { return open(source) }\n"
                                     "}\n")
                          .arg(name)
                          .toUtf8(),
                      QUrl());
    // Declared after the engine and the component, so it is destroyed before them; an object made
    // by an engine must not outlive it.
    const std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *picker = qobject_cast<GMPhotoPickerController *>(object.get());
    QVERIFY(picker);
    QCOMPARE(object->property("source").toInt(), value);

    QSignalSpy pathChanged(picker, &GMPhotoPickerController::imagePathChanged);
    // Starts out invalid, which is not equal to QVariant(false), so the comparison also proves
    // that the function returned a value.
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(object.get(), "openSource", Q_RETURN_ARG(QVariant, opened)));
    QCOMPARE(opened, QVariant(false));
    QVERIFY(!picker->open(GMPhotoPickerController::Source(value)));
    QCOMPARE(picker->property("imagePath").toString(), QString());
    QCOMPARE(pathChanged.count(), 0);

    // The desktop's own implementation answers the same without the item.
    bool called = false;
    // called would turn true if the desktop picker reported an image; building it, opening it and
    // reading its path must not do so.
    DesktopPhotoPicker desktop([&called] { called = true; });
    QVERIFY(!desktop.open(GMPhotoPickerController::Source(value)));
    QCOMPARE(desktop.imagePath(), QString());
    QVERIFY(!called);
}

void TestGMPhotoPickerController::desktopPathIsEmptyBeforeAnyOpen()
{
    GMPhotoPickerController picker;
    QSignalSpy pathChanged(&picker, &GMPhotoPickerController::imagePathChanged);
    // This first read is what makes the platform implementation, and that must not count as a new
    // path.
    QCOMPARE(picker.imagePath(), QString());
    QCOMPARE(pathChanged.count(), 0);
}

// Either call may be the first to need the platform, so each gets a row.
void TestGMPhotoPickerController::platformMadeOnFirstUse_data()
{
    QTest::addColumn<bool>("pathFirst");

    QTest::newRow("path read first") << true;
    QTest::newRow("opened first") << false;
}

void TestGMPhotoPickerController::platformMadeOnFirstUse()
{
    QFETCH(bool, pathFirst);

    PlatformJournal journal;
    journal.path = QStringLiteral("/photos/smile.jpg");
    auto picker = std::make_unique<FakePlatformPickerController>(journal);
    // Construction alone makes no platform.
    QCOMPARE(journal.created, 0);

    if (pathFirst)
        QCOMPARE(picker->imagePath(), journal.path);
    else
        QVERIFY(picker->open(GMPhotoPickerController::PhotoLibrary));
    QCOMPARE(journal.created, 1);

    // Further calls of both kinds have to reuse the same platform, so created stays at 1.
    QVERIFY(picker->open(GMPhotoPickerController::Camera));
    QVERIFY(picker->open(GMPhotoPickerController::FileProvider));
    QCOMPARE(picker->imagePath(), journal.path);
    QCOMPARE(journal.created, 1);
    QCOMPARE(journal.destroyed, 0);
    // Only opens are logged, not path reads: two entries when the path was read first, three with
    // PhotoLibrary in front otherwise.
    const QList<GMPhotoPickerController::Source> expected = pathFirst
        ? QList{GMPhotoPickerController::Camera, GMPhotoPickerController::FileProvider}
        : QList{GMPhotoPickerController::PhotoLibrary, GMPhotoPickerController::Camera,
                GMPhotoPickerController::FileProvider};
    QCOMPARE(journal.opened, expected);

    picker.reset();
    QCOMPARE(journal.destroyed, 1);
}

void TestGMPhotoPickerController::newPathIsAnnounced()
{
    PlatformJournal journal;
    FakePlatformPickerController picker(journal);
    QSignalSpy pathChanged(&picker, &GMPhotoPickerController::imagePathChanged);
    QVERIFY(picker.open(GMPhotoPickerController::Camera));
    // Calling an empty std::function throws, so this first makes sure that open() led to the
    // callback being handed over.
    QVERIFY(journal.imageAvailable);
    QCOMPARE(pathChanged.count(), 0);

    // The path is set before the callback fires because the callback carries none: whoever hears
    // the signal reads the path back through the item.
    journal.path = QStringLiteral("/photos/frontal.jpg");
    journal.imageAvailable();
    QCOMPARE(pathChanged.count(), 1);
    QCOMPARE(picker.property("imagePath").toString(), journal.path);
}

QTEST_MAIN(TestGMPhotoPickerController)
#include "tst_gmphotopickercontroller.moc"
