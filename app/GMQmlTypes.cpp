/*
 * Makes the program's C++ types available to QML under versioned module names, all as version 1.0,
 * and does so once per process however often it is called. The modules separate the scene item,
 * utilities, layout types, list models, view controllers and application-level controllers. Most
 * types are created by the QML that names them, whereas the platform object and the application
 * controller come from C++. The call has to come before a document that imports these modules is
 * loaded.
 */
#include "GMQmlTypes.h"

#include "GMEventFilter.h"
#include "GMPlatform.h"
#include "GMUpdatesController.h"
#include "controllers/GMApplicationController.h"
#include "controllers/GMCaseDocumentController.h"
#include "controllers/GMDesignController.h"
#include "controllers/GMExportViewController.h"
#include "controllers/GMGalleryController.h"
#include "controllers/GMObjectPropertyController.h"
#include "controllers/GMRetractedMatchController.h"
#include "controllers/GMRotationCalibrationController.h"
#include "controllers/GMSessionController.h"
#include "controllers/PanelLayout.h"
#include "controllers/PanelLayoutItem.h"
#include "controllers/models/ContextActionModel.h"
#include "controllers/models/GMLayersModel.h"
#include "controllers/models/GMSnapshotListModel.h"
#include "controllers/models/GMTeethTextureModel.h"
#include "controllers/models/GuideListModel.h"
#include "controllers/models/SwatchModel.h"
#include "controllers/models/TemplateProviderModel.h"
#include "controllers/models/ToolSelectorModel.h"
#include "documents/GMFeatureDetectorController.h"
#include "documents/GMPhotoPickerController.h"
#include "gallery/CaseGalleryProxyModel.h"
#include "gallery/GMSampleCasesModel.h"
#include "render/RenderTask.h"
#include "render/VellumItem.h"

#include <QJSEngine>
#include <QtQml/qqml.h>

void gmRegisterQmlTypes()
{
    // The initialiser of a static local runs at the first call only, and the language makes
    // concurrent first calls wait for it; later calls find it done and register nothing again.
    static const bool registered = [] {
        qmlRegisterType<LibVellum::VellumItem>("VellumItem", 1, 0, "VellumItem");
        qmlRegisterType<GMEventFilter>("com.quorvane.util", 1, 0, "GMEventFilter");
        // Each engine calls this function when it first uses the singleton, and all of them
        // receive the same object. An engine by default takes ownership of what such a function
        // returns, which is why the ownership is set explicitly.
        qmlRegisterSingletonType<GMPlatform>("com.quorvane.util", 1, 0, "GMPlatform",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                 // The process owns the platform object; no
                                                 // engine may delete it.
                                                 GMPlatform *platform = GMPlatform::instance();
                                                 QJSEngine::setObjectOwnership(platform, QJSEngine::CppOwnership);
                                                 return platform;
                                             });
        qmlRegisterType<PanelLayoutItem>("com.quorvane.types", 1, 0, "PanelLayoutItem");
        qmlRegisterType<PanelLayout>("com.quorvane.types", 1, 0, "PanelLayout");
        // Exposes only the meta-object, so QML can read the proxy model's enumerations under the
        // name GallerySorting but cannot create the model through it.
        qmlRegisterUncreatableMetaObject(CaseGalleryProxyModel::staticMetaObject, "com.quorvane.models", 1, 0,
                                         "GallerySorting", QString());
        // A type registered this way needs a constructor that can be called without arguments,
        // because QML creates the object itself; removing that constructor from one of these
        // classes breaks the build here.
        qmlRegisterType<GMSampleCasesModel>("com.quorvane.models", 1, 0, "GMSampleCasesModel");
        qmlRegisterType<TemplateProviderModel>("com.quorvane.models", 1, 0, "TemplateProviderModel");
        qmlRegisterType<GMTeethTextureModel>("com.quorvane.models", 1, 0, "GMTeethTextureModel");
        qmlRegisterType<GuideListModel>("com.quorvane.models", 1, 0, "GuideListModel");
        qmlRegisterType<ToolSelectorModel>("com.quorvane.models", 1, 0, "ToolSelectorModel");
        qmlRegisterType<ContextActionModel>("com.quorvane.models", 1, 0, "ContextActionModel");
        qmlRegisterType<GMSnapshotListModel>("com.quorvane.models", 1, 0, "GMSnapshotListModel");
        qmlRegisterType<SwatchModel>("com.quorvane.models", 1, 0, "SwatchModel");
        qmlRegisterType<GMLayersModel>("com.quorvane.models", 1, 0, "GMLayersModel");
        // Every use of one of these names in a document creates a separate controller, so two
        // views that each declare one share no state through the object itself.
        qmlRegisterType<GMPhotoPickerController>("com.quorvane.viewcontrollers", 1, 0, "GMPhotoPickerController");
        qmlRegisterType<GMGalleryController>("com.quorvane.viewcontrollers", 1, 0, "GMGalleryController");
        qmlRegisterType<GMRotationCalibrationController>("com.quorvane.viewcontrollers", 1, 0,
                                                         "GMRotationCalibrationController");
        qmlRegisterType<GMRetractedMatchController>("com.quorvane.viewcontrollers", 1, 0,
                                                    "GMRetractedMatchController");
        qmlRegisterType<GMDesignController>("com.quorvane.viewcontrollers", 1, 0, "GMDesignController");
        qmlRegisterType<GMExportViewController>("com.quorvane.viewcontrollers", 1, 0, "GMExportViewController");
        // The instance is made in gmProcessMain() and reached through the context property
        // "ApplicationController". The registration makes the type and its enumerations known to
        // QML, and an attempt to create one there fails with this message.
        qmlRegisterUncreatableType<GMApplicationController>("com.quorvane.controllers", 1, 0, "GMApplicationController",
                                                            QStringLiteral("GMApplicationController is owned by C++"));
        // Unlike the application controller, the types from here on can be created by QML.
        qmlRegisterType<GMSessionController>("com.quorvane.controllers", 1, 0, "GMSessionController");
        qmlRegisterType<GMCaseDocumentController>("com.quorvane.controllers", 1, 0, "GMCaseDocumentController");
        qmlRegisterType<GMObjectPropertyController>("com.quorvane.controllers", 1, 0,
                                                    "GMObjectPropertyController");
        qmlRegisterType<GMUpdatesController>("com.quorvane.controllers", 1, 0, "GMUpdatesController");
        qmlRegisterType<GMFeatureDetectorController>("com.quorvane.controllers", 1, 0,
                                                     "GMFeatureDetectorController");
        // Not a QML type: this gives the value type a name in Qt's meta-type system, so that
        // queued signals can carry it.
        qRegisterMetaType<LibVellum::RenderTask>("RenderTask");
        return true;
    }();
    // The variable exists only for its initialiser; this line silences the warning about its being
    // unused.
    Q_UNUSED(registered);
}
