#pragma once

#include <QVariant>
#include <QtPlugin>

#include <memory>

namespace LibVellum {

class ContentLayer;

// What the scene library asks of a page's view controller, which lives in the application.
// The controller is a QObject that implements this interface; the library reaches it through
// qobject_cast, so it can notice when the controller is gone.
class ViewControllerInterface
{
public:
    virtual ~ViewControllerInterface() = default;

    // The page's canvas item (a VellumItem) as the property value the page wrote.
    virtual QVariant renderItem() const = 0;
    // Photo tag of the focused panel's active content layer; -1 without a scene.
    virtual int activePhotoTag() const = 0;
    // Builds the content layer of that photo, adds it to the panel's scene and answers it.
    virtual std::shared_ptr<ContentLayer> createContentLayerForPhoto(int panelIndex, int photoTag) = 0;
    // The panel shows no photo: no active photo tag, design, simulation and guide layers hidden.
    virtual void deactivateContentLayers(int panelIndex) = 0;
    // Shows the parts of the content layer that belong to the photo tag and hides the others.
    virtual void showLayersForPhotoTag(const std::shared_ptr<ContentLayer> &layer, int photoTag) = 0;
    // Starts the interactive placement of the active photo.
    virtual void startContentLayerSetup() = 0;
    virtual bool supportsContentLayerSetup() const = 0;
    // Announces the controller's values that follow the active content layer.
    virtual void onActiveContentLayerChanged() = 0;
};

} // namespace LibVellum

#define LibVellum_ViewControllerInterface_iid "org.glimora.LibVellum.ViewControllerInterface/1.0"
Q_DECLARE_INTERFACE(LibVellum::ViewControllerInterface, LibVellum_ViewControllerInterface_iid)
