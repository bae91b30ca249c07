#pragma once

#include "tools/UndoCommand.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace LibVellum {

class DrawContext;
class ViewControllerInterface;

// Switches the photo a render panel shows, undoably: redo goes to the new photo tag, undo back
// to the tag the controller showed when the command was made. The frontal (0) and retracted (1)
// photos share the content layer of tag 0 and differ only in the layers shown and the scene's
// active photo tag; a missing layer of another photo is built by the controller on first use.
//
// The controller is any QObject that implements ViewControllerInterface; once it is gone, or
// when it implements no such interface, undo and redo do nothing.
class ActivateContentLayerCommand : public UndoCommand
{
public:
    ActivateContentLayerCommand(QObject *viewController, const std::weak_ptr<DrawContext> &drawContext,
                                int newTag, int panelIndex);
    ~ActivateContentLayerCommand() override;

    void redo() override;
    void undo() override;

    // The controller's photo tag at construction, where undo returns to; -1 for none.
    int oldTag() const { return m_oldTag; }

private:
    ViewControllerInterface *controller() const;
    void switchTo(int tag);

    std::weak_ptr<DrawContext> m_drawContext;
    QPointer<QObject> m_viewController;
    int m_newTag;
    int m_oldTag = -1;
    int m_panelIndex;
};

} // namespace LibVellum
