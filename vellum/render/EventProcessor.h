#pragma once

namespace LibVellum {

class RenderTask;

// How the render node calls back into its canvas item during a frame pass.
class EventProcessor
{
public:
    virtual ~EventProcessor() = default;

    // At the start of every frame pass: hands the queued input to the tools.
    virtual void processInputEvents() = 0;
    // After each render task has run.
    virtual void renderTaskFinished(const RenderTask &task) = 0;
};

} // namespace LibVellum
