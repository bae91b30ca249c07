#pragma once

#include "scene/Vector2.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace LibVellum {

class AbstractTool;
class DrawContext;
class GestureEvent;
class InputEvent;
class MagnifierLoupe;
class MouseInputEvent;
class SceneElement;
class TouchListEvent;

// The editing tools of one canvas: the fixed tool table, the active tool, the drawing attributes
// it receives, the magnifier loupe, and the routing of every input record of the canvas to the
// scene element that took the pointer or to the active tool.
//
// GUI thread only; the tool manager has no lock of its own.
class ToolManager : public QObject
{
    Q_OBJECT

public:
    // The rows of the tool table. A row whose tool the program does not have stays empty and
    // counts as outside the table.
    enum ToolRow {
        SelectRow = 0,
        ToothRow = 1,
        ShapeRow = 2,
        MeasureRow = 3,
        SimulationRow = 4,
        LipMaskRow = 5,
        RowCount = 6,
    };

    // Makes the tool of one row from its translated display name; empty leaves the row empty.
    using ToolFactory =
        std::function<std::shared_ptr<AbstractTool>(int row, const QString &name, ToolManager *manager)>;

    using ToolList = std::vector<std::shared_ptr<AbstractTool>>;

    explicit ToolManager(const std::weak_ptr<DrawContext> &drawContext, QObject *parent = nullptr);
    // The table built by factory instead of the program's tools: the seam through which tests
    // put tools of their own into the rows.
    ToolManager(const std::weak_ptr<DrawContext> &drawContext, const ToolFactory &factory,
                QObject *parent = nullptr);
    ~ToolManager() override;

    std::weak_ptr<DrawContext> drawContext() const { return m_drawContext; }
    // The canvas made a new draw context for a new render node: the tool manager and every tool
    // work in it from now on. The loupe and the elements that held a pointer belonged to the
    // former one's scene and are let go.
    void setDrawContext(const std::weak_ptr<DrawContext> &drawContext);

    std::shared_ptr<AbstractTool> activeTool() const;
    int activeToolIndex() const { return m_activeIndex; }
    // Empty for an empty row; empty and logged outside the table.
    std::shared_ptr<AbstractTool> toolAt(int index) const;
    ToolList toolsOfType(int type) const;

    // -1 deactivates every tool. Answers whether the active index is now index: false, with no
    // tool left active, for an index outside the table or of an empty row, and false, with the
    // active tool kept, when the tool refuses.
    bool activateToolAt(int index, int *reason = nullptr);
    // The first tool with that id, or no tool when none has it.
    void setActiveToolById(int toolId);
    // A tool not in the table activates no tool.
    void setActiveTool(const AbstractTool *tool);
    void deactivateAllTools();

    // Routes one queued record; answers whether an element or the tool consumed it. Mouse
    // records always count as consumed.
    bool processEvent(const std::shared_ptr<InputEvent> &event);

    void activateMagnifier(const Vector2 &scenePoint);
    void updateMagnifierPosition(const Vector2 &scenePoint);
    void deactivateMagnifier();
    // Set while a loupe is shown by any tool manager.
    static bool isMagnifierOpen();

    // Switches the tools read. Only the axis locks can change: while one is set, drags keep
    // that coordinate.
    bool magnifierEnabled() const { return true; }
    bool axisLockX() const { return m_axisLockX; }
    bool axisLockY() const { return m_axisLockY; }
    void setAxisLockX(bool locked) { m_axisLockX = locked; }
    void setAxisLockY(bool locked) { m_axisLockY = locked; }

public Q_SLOTS:
    // Only the active tool is told.
    void brushColorDidChange(QColor color);
    void brushWidthDidChange(float radius);
    void brushLineStyleDidChange(int lineStyle);

Q_SIGNALS:
    void activeToolChanged(int toolIndex);
    void toolActivationFailed(QString reason);
    void magnifierOpened();
    void magnifierDismissed();

private:
    void createTools(const ToolFactory &factory);
    // The draw context's drawing attributes reach the active tool.
    void connectDrawContext();
    bool processMouseEvent(const MouseInputEvent &event, AbstractTool &tool);
    bool processGestureEvent(GestureEvent &event, AbstractTool &tool);
    bool processTouchEvent(const TouchListEvent &event, AbstractTool &tool);
    // The nearest element under a view point that is active and takes input.
    std::shared_ptr<SceneElement> inputElementAt(const Vector2 &viewPoint) const;
    std::shared_ptr<SceneElement> capturedElement(int pointerId) const;
    // Ends the interaction of the element that holds pointerId, if any, and drops the capture.
    void cancelCapture(int pointerId);
    // Ends every captured element's interaction and drops all captures.
    void cancelCaptures();
    // The element that holds the tap gesture, looked up in the active content layer.
    std::shared_ptr<SceneElement> gestureCaptureElement() const;

    std::weak_ptr<DrawContext> m_drawContext;
    std::array<std::shared_ptr<AbstractTool>, RowCount> m_tools;
    int m_activeIndex = -1;
    std::shared_ptr<MagnifierLoupe> m_loupe;
    unsigned m_gestureCapture = 0;
    bool m_axisLockX = false;
    bool m_axisLockY = false;
    // Pointer id (0 for the mouse) to the element that took its press.
    std::map<int, std::weak_ptr<SceneElement>> m_captures;
};

} // namespace LibVellum
