#pragma once

#include "../../support/ImageTextures.h"
#include "EditingScene.h"

#include "render/TouchListEvent.h"
#include "tools/ToolManager.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QString>

#include <memory>

// An editing scene on a real draw context with the program's tool manager: tests drive the
// tools through ToolManager::processEvent with touch and mouse records given at scene points,
// as the canvas would. Needs a current GL context and graphics device (SceneGlFixture): frames
// build the meshes, fill masks and handles that the picks read.
struct ToolCanvas : EditingScene
{
    static constexpr int Width = 400;
    static constexpr int Height = 300;

    // The handle images as the application registers them at start-up; false when one fails.
    static bool registerHandleImages()
    {
        const QList<QPair<int, QString>> images{
            {100, QStringLiteral(":/Manip/curve_manip.png")},
            {108, QStringLiteral(":/Manip/moveHandle.png")},
            {109, QStringLiteral(":/Manip/rotateHandle.png")},
            {112, QStringLiteral(":/Manip/scale_cp.png")},
        };
        return registerImageTextures(images);
    }

    ToolCanvas()
    {
        panel->setRect(QRect(0, 0, Width, Height));
        context->resize(Width, Height);
        manager = std::make_unique<LibVellum::ToolManager>(context);
    }

    ~ToolCanvas() { manager.reset(); }

    // One frame: meshes, fill masks and handle layouts catch up with the scene.
    void frame() { context->render(); }
    // Frames until an eased camera has arrived.
    void settle()
    {
        frame();
        for (int i = 0; i < 1000 && (panel->view().isMoving() || panel->view().isZooming()); ++i)
            frame();
    }

    Vector2 toView(const Vector2 &scenePoint) const { return panel->view().sceneToView(scenePoint); }

    bool touch(int id, int state, const Vector2 &scenePoint)
    {
        LibVellum::TouchPoint point;
        point.id = id;
        point.state = state;
        point.position = toView(scenePoint);
        point.drawContext = context;
        return manager->processEvent(std::make_shared<LibVellum::TouchListEvent>(
            LibVellum::TouchPointList{point}, context));
    }
    void press(const Vector2 &p, int id = 1) { touch(id, LibVellum::TouchPoint::Began, p); }
    void move(const Vector2 &p, int id = 1) { touch(id, LibVellum::TouchPoint::Moved, p); }
    void release(const Vector2 &p, int id = 1) { touch(id, LibVellum::TouchPoint::Ended, p); }
    void tap(const Vector2 &p)
    {
        press(p);
        release(p);
    }

    bool mouse(int action, const Vector2 &scenePoint)
    {
        return manager->processEvent(
            std::make_shared<LibVellum::MouseInputEvent>(EditingScene::mouse(action, scenePoint)));
    }

    std::unique_ptr<LibVellum::ToolManager> manager;
};
