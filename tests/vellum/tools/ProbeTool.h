/*
 * Lets a test compare the calls a tool receives, and their order, with a plain list of strings.
 * The logging overrides go through four private recorders that append to the caller's list, while
 * the public fields supply answers and are read at the time of the call, so a test may change them
 * between calls. With factory(), a tool manager can build several probes on one log, where the
 * tool name in each line tells them apart.
 */
#pragma once

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "render/TouchListEvent.h"
#include "tools/AbstractTool.h"
#include "tools/ToolContextAction.h"
#include "tools/ToolManager.h"

#include <QString>
#include <QStringList>

#include <memory>

// A tool that writes every call of the tool interface into a log shared with the test, one line
// per call ("activate Probe", "mousePressed Probe 20,40", "touchesEnded Probe 2:2,5:2",
// "gestureStarted Probe type 2 at 20,40"). Its
// answers and its type code are set by the test.
class ProbeTool : public LibVellum::AbstractTool
{
public:
    // The log is borrowed: it must outlive the tool and whatever still calls it.
    ProbeTool(QStringList *log, const QString &name, int type = 100,
              const std::weak_ptr<LibVellum::DrawContext> &context = {})
        : AbstractTool(name, context), m_log(log), m_type(type)
    {
    }

    // When true, canActivateTool() answers false; the question is logged either way.
    bool refuse = false;
    bool rawMouse = false;
    bool rawTouches = false;
    // The answer of all five gesture handlers.
    bool consumeGestures = false;
    // The context actions createContextActions() adds.
    QStringList actionNames;
    // The button of every mouse record the tool got.
    QList<int> mouseButtons;

    int toolType() const override { return m_type; }
    // The type and the two raw-input questions are answered without a log line, so expected logs
    // leave them out.
    bool wantsRawMouse(const LibVellum::MouseInputEvent &) const override { return rawMouse; }
    bool wantsRawTouches(const LibVellum::TouchPointList &) const override { return rawTouches; }
    void activate() override { record(QStringLiteral("activate")); }
    void deactivate() override { record(QStringLiteral("deactivate")); }
    // The answer is fixed at false; no field changes it.
    bool prepareDeactivation() override
    {
        record(QStringLiteral("prepareDeactivation"));
        return false;
    }
    // The argument is ignored, so whatever it points to keeps its value.
    bool canActivateTool(int *) override
    {
        record(QStringLiteral("canActivateTool"));
        return !refuse;
    }
    void setBrushColor(LibVellum::Color4ub color) override
    {
        record(QStringLiteral("setBrushColor %1,%2,%3,%4").arg(color.r).arg(color.g).arg(color.b).arg(color.a));
    }
    void setBrushWidth(float radius) override { record(QStringLiteral("setBrushWidth %1").arg(radius)); }
    void setLineStyle(int style) override { record(QStringLiteral("setLineStyle %1").arg(style)); }
    void createContextActions() override
    {
        record(QStringLiteral("createContextActions"));
        // With no names the call is logged and no action is added. as_const keeps the loop from
        // detaching the Qt list.
        for (const QString &name : std::as_const(actionNames))
            addContextAction(std::make_shared<LibVellum::ToolContextAction>(name));
    }
    void contextActionTriggered(int index) override { record(QStringLiteral("contextActionTriggered %1").arg(index)); }

    void touchesBegan(const LibVellum::TouchPointList &touches) override { recordTouches(QStringLiteral("touchesBegan"), touches); }
    void touchesMoved(const LibVellum::TouchPointList &touches) override { recordTouches(QStringLiteral("touchesMoved"), touches); }
    void touchesEnded(const LibVellum::TouchPointList &touches) override { recordTouches(QStringLiteral("touchesEnded"), touches); }
    void touchesCancelled(const LibVellum::TouchPointList &touches) override { recordTouches(QStringLiteral("touchesCancelled"), touches); }

    void mousePressed(const LibVellum::MouseInputEvent &event) override { recordMouse(QStringLiteral("mousePressed"), event); }
    void mouseReleased(const LibVellum::MouseInputEvent &event) override { recordMouse(QStringLiteral("mouseReleased"), event); }
    void mouseMoved(const LibVellum::MouseInputEvent &event) override { recordMouse(QStringLiteral("mouseMoved"), event); }
    void mouseOtherAction(const LibVellum::MouseInputEvent &event) override { recordMouse(QStringLiteral("mouseOtherAction"), event); }

    bool gestureNone(const LibVellum::GestureEvent &event) override { return recordGesture(QStringLiteral("gestureNone"), event); }
    bool gestureStarted(const LibVellum::GestureEvent &event) override { return recordGesture(QStringLiteral("gestureStarted"), event); }
    bool gestureUpdated(const LibVellum::GestureEvent &event) override { return recordGesture(QStringLiteral("gestureUpdated"), event); }
    bool gestureFinished(const LibVellum::GestureEvent &event) override { return recordGesture(QStringLiteral("gestureFinished"), event); }
    bool gestureCanceled(const LibVellum::GestureEvent &event) override { return recordGesture(QStringLiteral("gestureCanceled"), event); }

    // A factory for ToolManager's test seam: rows whose entry in types is 0 stay empty.
    static LibVellum::ToolManager::ToolFactory factory(QStringList *log, QList<int> types,
                                                       const std::weak_ptr<LibVellum::DrawContext> &context = {})
    {
        // The captures are copies, so the returned function may outlive the caller's list of
        // types, but not the log behind the pointer.
        return [log, types, context](int row, const QString &name, LibVellum::ToolManager *) {
            // Rows past the end count as 0: with types {100, 0}, row 0 gets a probe, while rows 1
            // and 2 both stay empty.
            const int type = row < types.size() ? types.at(row) : 0;
            return type == 0 ? std::shared_ptr<ProbeTool>()
                             : std::make_shared<ProbeTool>(log, name, type, context);
        };
    }

private:
    // The name comes last, after any arguments: "setBrushWidth 3 Probe". The mouse, touch and
    // gesture lines put it right after the handler instead. The method can be const because the
    // list lies behind a pointer.
    void record(const QString &line) const { m_log->append(line + QLatin1Char(' ') + name()); }

    void recordMouse(const QString &handler, const LibVellum::MouseInputEvent &event)
    {
        // The button is kept beside the log, so the text of a mouse line does not depend on it.
        mouseButtons.append(event.button);
        // Whole floats print without decimals, so a position of (20.0f, 40.0f) reads "20,40".
        m_log->append(QStringLiteral("%1 %2 %3,%4").arg(handler, name()).arg(event.position.x).arg(event.position.y));
    }

    // Touches are written as id:state in the order given. An empty list would leave a line ending
    // in a space after the name.
    void recordTouches(const QString &handler, const LibVellum::TouchPointList &touches) const
    {
        QStringList points;
        for (const LibVellum::TouchPoint &touch : touches)
            points.append(QStringLiteral("%1:%2").arg(touch.id).arg(touch.state));
        m_log->append(QStringLiteral("%1 %2 %3").arg(handler, name(), points.join(QLatin1Char(','))));
    }

    bool recordGesture(const QString &handler, const LibVellum::GestureEvent &event) const
    {
        // The type is written as its number; Qt::TapAndHoldGesture gives "type 2".
        m_log->append(QStringLiteral("%1 %2 type %3 at %4,%5")
                          .arg(handler, name())
                          .arg(event.gestureType())
                          .arg(event.position().x)
                          .arg(event.position().y));
        return consumeGestures;
    }

    QStringList *m_log;
    int m_type;
};
