#pragma once

#include "scene/Scene.h"
#include "tools/DrawContext.h"
#include "tools/RenderPanel.h"
#include "tools/ToolManager.h"

#include <QAbstractItemModelTester>

#include <memory>

// The program's tool table over an empty scene, without a canvas: what a canvas's tool manager
// is before anything is drawn.
struct ProgramToolManager
{
    ProgramToolManager()
    {
        scene->setActiveContentLayer(scene->newContentLayer());
        context->activeRenderPanel()->setScene(scene);
        manager = std::make_unique<LibVellum::ToolManager>(context);
    }

    std::shared_ptr<LibVellum::DrawContext> context = std::make_shared<LibVellum::DrawContext>();
    std::shared_ptr<LibVellum::Scene> scene = std::make_shared<LibVellum::Scene>();
    std::unique_ptr<LibVellum::ToolManager> manager;
};

// A model of the tool table, not yet given the manager, checked by the model tester throughout.
template<typename Model>
struct ToolModelFixture : ProgramToolManager
{
    Model model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};
