#pragma once

#include "scene/Stroke.h"

#include <functional>
#include <memory>

namespace LibVellum {

class Scene;
class Sprite;

// A smudge painted onto a photo: its brush samples a picture of the photo beneath it, so the
// stroke pushes photo pixels around. The picture is taken once per stroke, once the photo's
// tiles are ready, by rendering the photo alone in the stroke's private capture scene; until the
// brush has that picture the stroke draws nothing.
class DistortionStroke : public Stroke
{
    Q_OBJECT

public:
    // In reduced-memory mode captures of several strokes are spread at least this far apart.
    static constexpr qint64 ReducedMemoryCaptureIntervalMs = 100;

    explicit DistortionStroke(int meshingType = 2);
    ~DistortionStroke() override;

    int elementType() const override;
    // Takes the picture when a capture is due and the draw context is not rendering offscreen,
    // then updates as a stroke.
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    void render(RenderBuffer *buffer) override;

    const std::shared_ptr<Scene> &captureScene() const { return m_captureScene; }
    // The brush samples a captured picture rather than the default texture.
    bool hasPicture() const;
    // The parent photo is white and tiled with its tiles ready, the brush still has no picture
    // and asks for one the device can make, the frame renders on screen and the last capture of
    // any distortion stroke lies far enough back.
    bool isCaptureDue() const;

    // The clock the captures are spread by, in milliseconds: the process's steady clock unless
    // another one was set. An empty function sets the steady clock back.
    static qint64 clockMilliseconds();
    static void setClock(std::function<qint64()> clock);
    // A capture records its time once it has its picture.
    static void recordCapture(qint64 milliseconds);
    // Deletes the draw context all captures share, with its GL objects: the library calls it at
    // shutdown while the GL context is still current. The next capture makes a new one.
    static void releaseCaptureContext();

private:
    std::shared_ptr<Sprite> parentPhoto() const;
    // Renders the photo alone, placed as the brush's texture parameters say, into the brush's
    // picture; the photo ends where, how and as saved as it was.
    void capture(const std::shared_ptr<Sprite> &photo,
                 const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context);

    std::shared_ptr<Scene> m_captureScene;
};

} // namespace LibVellum
