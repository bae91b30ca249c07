/*
 * Draws an editing scene in a small context and hands input straight to one element, with the tool
 * manager as an argument instead of as the dispatcher. Pointer paths start at the element's own
 * position in scene units and go through the panel's camera. The textures are registered
 * separately by the free function, which reports success as a bool.
 */
#pragma once

#include "../../support/ImageTextures.h"
#include "../scene/SceneGlFixture.h"
#include "../scene/VectorCompare.h"
#include "EditingScene.h"

#include "render/GestureEvent.h"
#include "render/Texture2D.h"
#include "render/TextureRegistry.h"
#include "scene/ControlPointVersioned.h"
#include "scene/SceneLock.h"
#include "tools/ManipButton.h"
#include "tools/ToolManager.h"

#include <QList>
#include <QPair>
#include <QString>

// The measure images as the application registers them: the caliper handles of both modes,
// the movement handle, the proportion handle, and the ruler's end caps and label background.
inline bool registerMeasureTextures()
{
    // These numbers do not match those of ToolCanvas::registerHandleImages(): scale_cp.png is 110
    // here and 112 there, so the two tables cannot be swapped.
    const QList<QPair<int, QString>> images{
        {103, QStringLiteral(":/MeasureTool/Scale_manip_left.png")},
        {104, QStringLiteral(":/MeasureTool/Scale_manip.png")},
        {105, QStringLiteral(":/MeasureTool/Ruler_manip_left.png")},
        {106, QStringLiteral(":/MeasureTool/Ruler_manip.png")},
        {108, QStringLiteral(":/Manip/moveHandle.png")},
        {110, QStringLiteral(":/Manip/scale_cp.png")},
        {115, QStringLiteral(":/Manip/curve_manip.png")},
        {116, QStringLiteral(":/Manip/rotateHandle.png")},
        {117, QStringLiteral(":/Manip/manipButtonGeneric.png")},
    };
    return registerImageTextures(images);
}

// An editing scene drawn through its draw context, with a tool manager and pointer helpers.
struct MeasureScene : EditingScene
{
    MeasureScene() { context->resize(200, 150); }

    void frame() { context->render(); }

    // Steps are offsets, not positions: from (10, 10), the steps (5, 0) and (0, 5) give moves at
    // (15, 10) and (15, 15) and a release at (15, 15). An empty list gives a press and a release
    // on the spot.
    void drag(LibVellum::SceneElement &handle, const QList<Vector2> &steps)
    {
        // Read once, so a handle that follows the pointer does not add its own motion to the path.
        Vector2 at = handle.position();
        handle.handleMouse(mouse(LibVellum::MouseInputEvent::Press, at), &manager);
        for (const Vector2 &step : steps) {
            at += step;
            handle.handleMouse(mouse(LibVellum::MouseInputEvent::Move, at), &manager);
        }
        handle.handleMouse(mouse(LibVellum::MouseInputEvent::Release, at), &manager);
    }

    void click(LibVellum::ManipButton &button)
    {
        // The release lands on the pressed point even if the press moves the button.
        const Vector2 at = button.position();
        button.handleMouse(mouse(LibVellum::MouseInputEvent::Press, at), &manager);
        button.handleMouse(mouse(LibVellum::MouseInputEvent::Release, at), &manager);
    }

    void longPress(LibVellum::SceneElement &handle)
    {
        LibVellum::GestureEvent press(Qt::TapAndHoldGesture, context);
        press.setState(Qt::GestureStarted);
        handle.handleGesture(press, &manager);
    }

    // Made after the base's context, which it takes, and destroyed before the base lets go of it.
    LibVellum::ToolManager manager{context};
};
