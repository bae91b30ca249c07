/*
 * Turns pointer input on a sprite into button states, images and signals. Mouse and touch handlers
 * share press() and release(), which go through setState() to store the state, swap the button
 * image and mark the overlay stale. Update() later loads the overlay image and fits the scale to
 * the view. The handlers ignore the pointer's position, so a release counts wherever it happens.
 */
#include "tools/ManipButton.h"

#include "render/StatePresets.h"
#include "render/Texture2D.h"
#include "tools/RenderPanel.h"

#include <QJsonObject>
#include <QVariantMap>

namespace LibVellum {

namespace {

std::shared_ptr<Texture2D> buttonImage(const QString &path)
{
    return Texture2D::fromFileHiDpi(path, FilterLinear, WrapClampToEdge);
}

} // namespace

// The member initialisers in the class copy these strings, so no button may be constructed before
// they are initialised, for example by a static object in another source file.
const QString ManipButton::DefaultUncheckedTexture = QStringLiteral(":/Manip/manipButtonGeneric.png");
const QString ManipButton::DefaultCheckedTexture =
    QStringLiteral(":/Manip/manipButtonGeneric_active.png");

ManipButton::ManipButton(int userData) : m_userData(userData)
{
    showTexture(m_uncheckedTexturePath);
    setSelectable(false, true);
}

ManipButton::~ManipButton() = default;

int ManipButton::elementType() const
{
    return ManipButtonType;
}

void ManipButton::Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context)
{
    // Loading and scaling below must not count as an edit, yet a modification made earlier has to
    // survive; the mark is therefore cleared at the end only if the button was unmodified on
    // entry.
    const bool wasUnmodified = isUnmodified();
    // Loading waits until here, so several state changes between two updates load only the last
    // state's image.
    if (m_overlayOutOfDate && m_stateOverlay) {
        m_stateOverlay->setTexture(buttonImage(m_stateTextures.value(m_state)));
        m_stateOverlay->clearModified();
        m_overlayOutOfDate = false;
    }
    Sprite::Update(panel, context);
    // Zoom is in scene units per device pixel: at zoom 2 a 40 pixel image spans 80 scene units and
    // still covers 40 pixels.
    if (panel)
        setUniformScale(panel->view().zoom());
    if (wasUnmodified)
        clearModified();
}

bool ManipButton::tracksModifications() const
{
    return false;
}

bool ManipButton::acceptsInput() const
{
    return true;
}

bool ManipButton::touchBegan(const TouchPoint &, ToolManager *)
{
    return press();
}

bool ManipButton::touchMoved(const TouchPoint &, ToolManager *)
{
    return true;
}

bool ManipButton::touchEnded(const TouchPoint &, ToolManager *)
{
    return release();
}

bool ManipButton::touchCancelled(const TouchPoint &, ToolManager *)
{
    // The checked image stays until the next release.
    return true;
}

bool ManipButton::mousePressed(const MouseInputEvent &, ToolManager *)
{
    return press();
}

bool ManipButton::mouseReleased(const MouseInputEvent &, ToolManager *)
{
    return release();
}

bool ManipButton::mouseMoved(const MouseInputEvent &, ToolManager *)
{
    return true;
}

bool ManipButton::press()
{
    // A toggle changes only when it is let go.
    if (!m_toggleButton)
        setState(1);
    return true;
}

bool ManipButton::release()
{
    if (m_toggleButton) {
        // The state flips before the signal goes out, so a slot already reads the new one: from 1
        // it becomes 0 and toggled(false) follows.
        setState(m_state == 1 ? 0 : 1);
        Q_EMIT toggled(m_state == 1);
    } else {
        setState(0);
        Q_EMIT pressed();
    }
    return true;
}

void ManipButton::setState(int state)
{
    m_state = state;
    showTexture(state == 1 ? m_checkedTexturePath : m_uncheckedTexturePath);
    m_overlayOutOfDate = true;
}

void ManipButton::showTexture(const QString &path)
{
    setTexture(buttonImage(path));
}

void ManipButton::setButtonTextures(const QString &unchecked, const QString &checked)
{
    // Leaves m_state alone; the checked image appears with the next setState(1).
    m_uncheckedTexturePath = unchecked;
    m_checkedTexturePath = checked;
    showTexture(unchecked);
    bumpTransformVersion();
}

void ManipButton::addStateTexture(int state, const QString &path)
{
    // Later calls reuse the overlay, and a second image for the same state replaces the first.
    if (!m_stateOverlay) {
        m_stateOverlay = std::make_shared<Sprite>();
        m_stateOverlay->setSelectable(false, true);
        // Picked, the overlay would cover the button it belongs to.
        m_stateOverlay->setPickable(false);
        addChild(m_stateOverlay);
    }
    m_stateTextures.insert(state, path);
    m_overlayOutOfDate = true;
    bumpTransformVersion();
}

QJsonDocument ManipButton::statesToJson() const
{
    QJsonObject object;
    for (auto it = m_stateTextures.cbegin(); it != m_stateTextures.cend(); ++it)
        object.insert(QString::number(it.key()), it.value());
    return QJsonDocument(object);
}

void ManipButton::setStatesFromJson(const QJsonDocument &document)
{
    // A document that holds no object yields no entries and changes nothing. Keys come in string
    // order and later ones win: "0" and "abc" both give state 0, and the path of "abc" stays. Only
    // the map is filled; the overlay is neither created nor marked stale.
    const QVariantMap entries = document.object().toVariantMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        m_stateTextures.insert(it.key().toInt(), it.value().toString());
}

} // namespace LibVellum
