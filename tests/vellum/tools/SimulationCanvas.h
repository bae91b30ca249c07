#pragma once

#include "ToolCanvas.h"

#include "render/GestureEvent.h"
#include "scene/SimulationComponent.h"
#include "tools/SimulationTool.h"
#include "tools/SimulationTransformManip.h"

#include <QString>

#include <functional>

// A tool canvas at zoom 1 whose content layer shows tooth outlines; the simulation tool gives
// each tagged outline its fill.
struct SimulationCanvas : ToolCanvas
{
    SimulationCanvas()
    {
        content->setTag(2);
        setZoom(1.0f);
    }

    LibVellum::SimulationTool &tool() const
    {
        return static_cast<LibVellum::SimulationTool &>(
            *manager->toolAt(LibVellum::ToolManager::SimulationRow));
    }
    static std::shared_ptr<LibVellum::SimulationComponent> fillOf(const LibVellum::Stroke &stroke)
    {
        return LibVellum::SimulationComponent::ofStroke(stroke);
    }
    // Activates the simulation tool and draws a frame, so fills have their masks.
    bool simulate()
    {
        if (!manager->activateToolAt(LibVellum::ToolManager::SimulationRow))
            return false;
        frame();
        return true;
    }
    // The transform manipulators in the scene.
    int manipulatorCount() const
    {
        int count = 0;
        const std::function<void(const LibVellum::SceneElement &)> walk =
            [&](const LibVellum::SceneElement &element) {
                for (const LibVellum::SceneElement::Pointer &child : element.children()) {
                    if (dynamic_cast<const LibVellum::SimulationTransformManip *>(child.get()))
                        ++count;
                    walk(*child);
                }
            };
        walk(*content);
        return count;
    }
    bool gesture(int type, int state, const Vector2 &scenePoint)
    {
        auto event = std::make_shared<LibVellum::GestureEvent>(type, context);
        event->setState(state);
        event->setPosition(toView(scenePoint));
        return manager->processEvent(event);
    }
    bool tapGesture(const Vector2 &scenePoint)
    {
        return gesture(Qt::TapGesture, Qt::GestureFinished, scenePoint);
    }
};
