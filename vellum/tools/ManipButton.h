#pragma once

#include "scene/Sprite.h"

#include <QJsonDocument>
#include <QMap>
#include <QString>

#include <concepts>
#include <cstdint>
#include <memory>

namespace LibVellum {

// A clickable image inside the scene: the accept buttons of the manipulators, the add-measure
// button and the buttons of control points. It takes the pointer from the tool manager's element
// capture, swaps between an unchecked and a checked image, can show one more image per state on
// an overlay, and keeps one texture pixel on one device pixel at any zoom.
//
// A plain button is checked while held and emits pressed() on release; a toggle button flips on
// release and emits toggled().
class ManipButton : public Sprite
{
    Q_OBJECT

public:
    static const QString DefaultUncheckedTexture;
    static const QString DefaultCheckedTexture;

    explicit ManipButton(int userData = 0);
    ~ManipButton() override;

    int elementType() const override;
    // Shows the overlay image of the current state and follows the panel's zoom.
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    // Buttons are editing furniture, never part of the document.
    bool tracksModifications() const override;
    bool acceptsInput() const override;
    bool touchBegan(const TouchPoint &touch, ToolManager *manager) override;
    bool touchMoved(const TouchPoint &touch, ToolManager *manager) override;
    bool touchEnded(const TouchPoint &touch, ToolManager *manager) override;
    bool touchCancelled(const TouchPoint &touch, ToolManager *manager) override;
    bool mousePressed(const MouseInputEvent &event, ToolManager *manager) override;
    bool mouseReleased(const MouseInputEvent &event, ToolManager *manager) override;
    bool mouseMoved(const MouseInputEvent &event, ToolManager *manager) override;

    int userData() const { return m_userData; }
    bool isToggleButton() const { return m_toggleButton; }
    void setToggleButton(bool toggle) { m_toggleButton = toggle; }
    // 0 released or unchecked, 1 pressed or checked.
    int state() const { return m_state; }

    QString uncheckedTexturePath() const { return m_uncheckedTexturePath; }
    QString checkedTexturePath() const { return m_checkedTexturePath; }
    // Shows the unchecked image.
    void setButtonTextures(const QString &unchecked, const QString &checked);

    const QMap<int, QString> &stateTextures() const { return m_stateTextures; }
    // The first state image creates the overlay.
    void addStateTexture(int state, const QString &path);
    std::shared_ptr<Sprite> stateOverlay() const { return m_stateOverlay; }
    // The state images as one JSON object: decimal state numbers to image paths.
    QJsonDocument statesToJson() const;
    // Adds or replaces the entries of the document's object; a key that is no number stands for
    // state 0. Entries the document does not name stay.
    void setStatesFromJson(const QJsonDocument &document);

Q_SIGNALS:
    void pressed();
    void toggled(bool on);

private:
    // The scene file record restores the image paths without loading the images again.
    template <class Archive, std::same_as<ManipButton> Button>
    friend void load(Archive &archive, Button &button, std::uint32_t version);

    bool press();
    bool release();
    void showTexture(const QString &path);
    void setState(int state);

    int m_userData;
    bool m_toggleButton = false;
    int m_state = 0;
    std::shared_ptr<Sprite> m_stateOverlay;
    bool m_overlayOutOfDate = true;
    QString m_uncheckedTexturePath = DefaultUncheckedTexture;
    QString m_checkedTexturePath = DefaultCheckedTexture;
    QMap<int, QString> m_stateTextures;
};

} // namespace LibVellum
