/*
 * Drives an on-screen button with made-up mouse and touch events and checks its state, images,
 * signals and saved form. A plain button is checked while held and reports the press on release; a
 * toggle ignores the press and flips on release. Input changes the button's own image at once,
 * while the overlay picture for the state waits for the next Update, which also sets the scale
 * from the panel's zoom. Images are told apart by their source path. They come from Qt resources,
 * so initTestCase has to set those up before a button loads one.
 */
#include "render/MouseInputEvent.h"
#include "render/Texture2D.h"
#include "render/TouchPoint.h"
#include "render/VellumResources.h"
#include "scene/ContentLayer.h"
#include "scene/Scene.h"
#include "scene/SceneElementType.h"
#include "tools/ManipButton.h"
#include "tools/RenderPanel.h"
#include "tools/SceneView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace LibVellum;

namespace {

const QString Normal = QStringLiteral(":/Manip/acceptButtonNormal.png");
const QString Pressed = QStringLiteral(":/Manip/acceptButtonPressed.png");

// Builds an event with just the action set; the other fields keep the record's defaults, as these
// tests don't depend on them.
MouseInputEvent mouse(int action)
{
    MouseInputEvent::Record record;
    record.action = action;
    return MouseInputEvent(record);
}

TouchPoint touch(int state)
{
    TouchPoint point;
    point.state = state;
    return point;
}

// A sprite without a texture gives an empty string, so a failed comparison shows a missing path
// instead of crashing.
QString shownImage(const Sprite &sprite)
{
    return sprite.texture() ? sprite.texture()->sourcePath() : QString();
}

std::shared_ptr<RenderPanel> panelAtZoom(float zoom)
{
    auto panel = std::make_shared<RenderPanel>();
    SceneView view = panel->view();
    view.setZoom(zoom, false);
    panel->setView(view);
    return panel;
}

} // namespace

class TestManipButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void startsUnchecked();
    void plainButtonIsCheckedWhileHeld_data();
    void plainButtonIsCheckedWhileHeld();
    void toggleButtonFlipsOnRelease();
    void otherInputIsTakenWithoutChange();
    void overlayFollowsTheState();
    void buttonFollowsTheZoom_data();
    void buttonFollowsTheZoom();
    void pressingNeverModifiesTheScene();
    void statesRoundTripThroughJson();
    void everyPlaceholderImageReads_data();
    void everyPlaceholderImageReads();
};

void TestManipButton::initTestCase()
{
    initResources();
}

void TestManipButton::startsUnchecked()
{
    const ManipButton button(7);
    QCOMPARE(button.elementType(), int(ManipButtonType));
    QCOMPARE(button.userData(), 7);
    QCOMPARE(button.state(), 0);
    QVERIFY(!button.isToggleButton());
    QVERIFY(!button.isSelectable());
    QVERIFY(button.acceptsInput());
    QVERIFY(!button.tracksModifications());
    QCOMPARE(shownImage(button), ManipButton::DefaultUncheckedTexture);
    QCOMPARE(button.checkedTexturePath(), QStringLiteral(":/Manip/manipButtonGeneric_active.png"));
    QVERIFY(!button.stateOverlay());
    // The image gives the sprite its size.
    QCOMPARE(button.width(), 44);
}

void TestManipButton::plainButtonIsCheckedWhileHeld_data()
{
    QTest::addColumn<bool>("byTouch");
    QTest::newRow("mouse") << false;
    QTest::newRow("touch") << true;
}

void TestManipButton::plainButtonIsCheckedWhileHeld()
{
    QFETCH(bool, byTouch);
    const auto button = std::make_shared<ManipButton>();
    // Both images are replaced before the press, so the checks can't pass on the default pair.
    button->setButtonTextures(Normal, Pressed);
    QCOMPARE(shownImage(*button), Normal);
    QSignalSpy pressed(button.get(), &ManipButton::pressed);
    QSignalSpy toggled(button.get(), &ManipButton::toggled);

    QVERIFY(byTouch ? button->handleTouch(touch(TouchPoint::Began), nullptr)
                    : button->handleMouse(mouse(MouseInputEvent::Press), nullptr));
    QCOMPARE(button->state(), 1);
    QCOMPARE(shownImage(*button), Pressed);
    // A press by itself emits nothing; the signal comes with the release.
    QCOMPARE(pressed.count(), 0);

    QVERIFY(byTouch ? button->handleTouch(touch(TouchPoint::Ended), nullptr)
                    : button->handleMouse(mouse(MouseInputEvent::Release), nullptr));
    QCOMPARE(button->state(), 0);
    QCOMPARE(shownImage(*button), Normal);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(toggled.count(), 0);
}

void TestManipButton::toggleButtonFlipsOnRelease()
{
    ManipButton button;
    button.setToggleButton(true);
    QSignalSpy toggled(&button, &ManipButton::toggled);
    QSignalSpy pressed(&button, &ManipButton::pressed);

    // A press changes nothing on a toggle.
    QVERIFY(button.handleMouse(mouse(MouseInputEvent::Press), nullptr));
    QCOMPARE(button.state(), 0);
    QCOMPARE(shownImage(button), ManipButton::DefaultUncheckedTexture);

    QVERIFY(button.handleMouse(mouse(MouseInputEvent::Release), nullptr));
    QCOMPARE(button.state(), 1);
    QCOMPARE(shownImage(button), ManipButton::DefaultCheckedTexture);
    // Touch and mouse drive the same state: the mouse release set it to 1, so this touch sequence
    // takes it back to 0.
    QVERIFY(button.handleTouch(touch(TouchPoint::Began), nullptr));
    QVERIFY(button.handleTouch(touch(TouchPoint::Ended), nullptr));
    QCOMPARE(button.state(), 0);
    QCOMPARE(shownImage(button), ManipButton::DefaultUncheckedTexture);

    QCOMPARE(toggled.count(), 2);
    // Each signal carries the new state: true for the flip to 1, false for the flip back to 0.
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    QCOMPARE(toggled.at(1).at(0).toBool(), false);
    QCOMPARE(pressed.count(), 0);
}

void TestManipButton::otherInputIsTakenWithoutChange()
{
    ManipButton button;
    QVERIFY(button.handleMouse(mouse(MouseInputEvent::Press), nullptr));
    // The press above set state 1. Neither the moves nor the cancelled touch may change it, though
    // each is reported as handled.
    QVERIFY(button.handleMouse(mouse(MouseInputEvent::Move), nullptr));
    QVERIFY(button.handleTouch(touch(TouchPoint::Moved), nullptr));
    // A cancelled touch leaves the checked image until the next release.
    QVERIFY(button.handleTouch(touch(TouchPoint::Cancelled), nullptr));
    QCOMPARE(button.state(), 1);
    QCOMPARE(shownImage(button), ManipButton::DefaultCheckedTexture);
    // Mouse action 3 keeps the element's default: not taken.
    QVERIFY(!button.handleMouse(mouse(MouseInputEvent::Cancel), nullptr));
}

void TestManipButton::overlayFollowsTheState()
{
    const auto button = std::make_shared<ManipButton>();
    // The version is read before any state texture is added, so the check below can see that
    // adding them raised it.
    const int version = button->transformVersion();
    button->addStateTexture(0, Normal);
    button->addStateTexture(1, Pressed);
    QVERIFY(button->transformVersion() > version);
    const std::shared_ptr<Sprite> overlay = button->stateOverlay();
    QVERIFY(overlay);
    QCOMPARE(button->children().size(), 1);
    QCOMPARE(button->children().constFirst(), SceneElement::Pointer(overlay));
    QVERIFY(!overlay->isSelectable());
    // The overlay can be neither selected nor picked, so it doesn't get in the way of the button,
    // which holds the state.
    QVERIFY(!overlay->isPickable());
    const std::shared_ptr<RenderPanel> panel = panelAtZoom(1.0f);

    // The overlay's image changes at the next draw.
    button->Update(panel, nullptr);
    QCOMPARE(shownImage(*overlay), Normal);
    button->handleMouse(mouse(MouseInputEvent::Press), nullptr);
    QCOMPARE(shownImage(*overlay), Normal);
    button->Update(panel, nullptr);
    QCOMPARE(shownImage(*overlay), Pressed);
    // Swapping the overlay's image must not count as an edit, or a mere press would mark the scene
    // as modified.
    QVERIFY(overlay->isUnmodified());
    button->handleMouse(mouse(MouseInputEvent::Release), nullptr);
    button->Update(panel, nullptr);
    QCOMPARE(shownImage(*overlay), Normal);
}

void TestManipButton::buttonFollowsTheZoom_data()
{
    QTest::addColumn<float>("zoom");
    QTest::newRow("0.5") << 0.5f;
    QTest::newRow("2") << 2.0f;
}

void TestManipButton::buttonFollowsTheZoom()
{
    QFETCH(float, zoom);
    ManipButton button;
    button.Update(panelAtZoom(zoom), nullptr);
    // Scale equals zoom on both axes, so at zoom 2 the 44-unit image spans 88 scene units and
    // keeps its size on screen.
    QCOMPARE(button.scale().x, zoom);
    QCOMPARE(button.scale().y, zoom);
}

void TestManipButton::pressingNeverModifiesTheScene()
{
    const auto scene = std::make_shared<Scene>();
    const auto layer = scene->newContentLayer();
    scene->setActiveContentLayer(layer);
    // A std::function is needed because the lambda calls itself. It captures that variable by
    // reference, so it must not be used after this function returns. It clears an element first
    // and then its children, down the whole tree.
    const std::function<void(const SceneElement::Pointer &)> clear = [&clear](const SceneElement::Pointer &element) {
        element->clearModified();
        for (const SceneElement::Pointer &child : element->children())
            clear(child);
    };
    const auto button = std::make_shared<ManipButton>();
    button->addStateTexture(0, Normal);
    button->addStateTexture(1, Pressed);
    scene->addElement(button);
    // Building the scene may leave modified flags behind, so they are cleared here; otherwise the
    // checks at the end would say nothing about the presses.
    clear(layer);
    QVERIFY(scene->isUnmodified());

    // A zoom other than 1 makes Update rescale the button, so the scale change is covered as well
    // as the changes of state and image.
    const std::shared_ptr<RenderPanel> panel = panelAtZoom(0.25f);
    button->handleMouse(mouse(MouseInputEvent::Press), nullptr);
    button->Update(panel, nullptr);
    button->handleMouse(mouse(MouseInputEvent::Release), nullptr);
    button->Update(panel, nullptr);
    button->setButtonTextures(Normal, Pressed);

    // The scene, the overlay and the layer are asked separately, since a flag could be set on one
    // without showing in another.
    QVERIFY(scene->isUnmodified());
    QVERIFY(!button->stateOverlay()->isModified());
    QVERIFY(!layer->isModified());
}

void TestManipButton::statesRoundTripThroughJson()
{
    ManipButton button;
    // State 1 is added before 0 to show that the order of insertion doesn't matter: the entries
    // are compared by key.
    button.addStateTexture(1, Pressed);
    button.addStateTexture(0, Normal);
    const QJsonDocument json = button.statesToJson();
    QCOMPARE(json.object(), (QJsonObject{{QStringLiteral("0"), Normal}, {QStringLiteral("1"), Pressed}}));

    ManipButton restored;
    restored.addStateTexture(5, QStringLiteral(":/Manip/manipButtonOrange.png"));
    restored.addStateTexture(1, QStringLiteral("stale"));
    restored.setStatesFromJson(json);
    // Entries the document names are replaced, the others stay; a key that is no number is 0.
    QCOMPARE(restored.stateTextures(),
             (QMap<int, QString>{{0, Normal}, {1, Pressed}, {5, QStringLiteral(":/Manip/manipButtonOrange.png")}}));
    // The key x reads as 0, so entry 0 changes from Normal to Pressed and the count stays at 3.
    restored.setStatesFromJson(QJsonDocument(QJsonObject{{QStringLiteral("x"), Pressed}}));
    QCOMPARE(restored.stateTextures().value(0), Pressed);
    QVERIFY(restored.stateOverlay());
    // A document without an object adds nothing.
    restored.setStatesFromJson(QJsonDocument());
    QCOMPARE(restored.stateTextures().size(), 3);
}

void TestManipButton::everyPlaceholderImageReads_data()
{
    QTest::addColumn<QString>("path");
    for (const char *name : {"manipButtonGeneric", "manipButtonGeneric_active", "manipButtonOrange",
                             "manipButtonOrange_active", "acceptButtonNormal", "acceptButtonPressed"}) {
        for (const char *suffix : {"", "@2x"}) {
            const QString path = QStringLiteral(":/Manip/%1%2.png").arg(QLatin1String(name), QLatin1String(suffix));
            QTest::newRow(qPrintable(path)) << path;
        }
    }
}

void TestManipButton::everyPlaceholderImageReads()
{
    QFETCH(QString, path);
    const QImage image(path);
    QVERIFY(!image.isNull());
    // The @2x files are twice as wide, 88 pixels for 44, and the plain width is the one
    // startsUnchecked expects of the button.
    QCOMPARE(image.width(), path.contains(QLatin1String("@2x")) ? 88 : 44);
    QVERIFY(image.hasAlphaChannel());
}

QTEST_MAIN(TestManipButton)
#include "tst_manipbutton.moc"
