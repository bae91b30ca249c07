/*
 * Builds a small scene for tool and command code to work on, and turns scene points into the view
 * points that mouse records carry. The members are public and shared: new strokes go into the one
 * design layer, and the records carry the draw context whose active panel supplied the camera. A
 * changed zoom therefore changes the position in the next mouse record. The comparison helpers at
 * the end accept a tolerance, since a trip through the camera can cost float precision.
 */
#pragma once

#include "render/MouseInputEvent.h"
#include "scene/ContentLayer.h"
#include "scene/DesignLayer.h"
#include "scene/Scene.h"
#include "scene/Stroke.h"
#include "scene/SynchronizingScene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"

#include <QList>
#include <QString>

#include <cmath>
#include <memory>

// A scene with one content layer and its first design layer, shown through the active panel of
// a draw context: what the commands and manipulators find their elements through. No GL.
struct EditingScene
{
    EditingScene()
    {
        // The member initialisers have already made the scene and the context. The layer returned
        // here must have a design layer from the start, because constFirst() needs a non-empty
        // list.
        content = scene->newContentLayer();
        scene->setActiveContentLayer(content);
        design = content->designLayers().constFirst();
        panel = context->activeRenderPanel();
        panel->setScene(scene);
    }

    std::shared_ptr<LibVellum::Stroke> addStroke(const QList<Vector2> &points, bool closed = true,
                                                 const QString &tag = {})
    {
        auto stroke = std::make_shared<LibVellum::Stroke>(2);
        for (const Vector2 &p : points)
            stroke->path()->append(p);
        stroke->path()->setClosed(closed);
        stroke->setUserTag(tag);
        design->addChild(stroke);
        // Asked for after addChild(), when the stroke already has its parent; the result itself is
        // not used.
        stroke->worldTransform();
        return stroke;
    }

    // A closed box outline with its corners in the given order.
    std::shared_ptr<LibVellum::Stroke> addBox(float x0, float y0, float x1, float y1,
                                              const QString &tag = {})
    {
        // For (0, 0, 10, 5) the corners run (0,0), (10,0), (10,5), (0,5). The closed flag supplies
        // the last edge, so the first corner is not repeated.
        return addStroke({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, tag);
    }

    LibVellum::SynchronizingScene handle() const { return {scene}; }
    LibVellum::UndoStack *undoStack() const { return scene->undoStack(); }

    void setZoom(float zoom)
    {
        // The zoom is changed on a local view and reaches the panel with setView().
        LibVellum::SceneView view = panel->view();
        view.setZoom(zoom, false);
        panel->setView(view);
    }

    // A mouse record at a scene point, through the panel's camera.
    LibVellum::MouseInputEvent mouse(int action, const Vector2 &scenePoint) const
    {
        LibVellum::MouseInputEvent::Record record;
        record.action = action;
        record.button = 1;
        // Uses the camera of this moment: a record made before setZoom() keeps its old view
        // position.
        record.position = panel->view().sceneToView(scenePoint);
        record.drawContext = context;
        return LibVellum::MouseInputEvent(record);
    }

    std::shared_ptr<LibVellum::Scene> scene = std::make_shared<LibVellum::Scene>();
    std::shared_ptr<LibVellum::ContentLayer> content;
    std::shared_ptr<LibVellum::DesignLayer> design;
    std::shared_ptr<LibVellum::DrawContext> context = std::make_shared<LibVellum::DrawContext>();
    std::shared_ptr<LibVellum::RenderPanel> panel;
};

// The tolerance holds for each axis by itself, so at 0.001 an offset of (0.0009, 0.0009) still
// matches. A NaN coordinate does not match, because its comparison is false.
inline bool near(const Vector2 &a, const Vector2 &b, float tolerance = 1e-3f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

// Each argument is evaluated once, and the loop makes the macro a single statement. A failed
// QVERIFY2 returns from the calling function, so use this directly in a void test function. Nine
// significant digits are enough to tell any two floats apart in the message.
#define COMPARE_NEAR(actual, expected)                                                           \
    do {                                                                                         \
        const Vector2 actualNear_ = (actual);                                                    \
        const Vector2 expectedNear_ = (expected);                                                \
        QVERIFY2(near(actualNear_, expectedNear_),                                               \
                 qPrintable(QStringLiteral("got (%1, %2), expected (%3, %4)")                    \
                                .arg(double(actualNear_.x), 0, 'g', 9)                           \
                                .arg(double(actualNear_.y), 0, 'g', 9)                           \
                                .arg(double(expectedNear_.x), 0, 'g', 9)                         \
                                .arg(double(expectedNear_.y), 0, 'g', 9)));                      \
    } while (false)
