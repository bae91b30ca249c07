#pragma once

#include "controllers/GMViewControllerBase.h"
#include "controllers/PanelLayout.h"

#include <QMutex>
#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "render/RenderTask.h"
#include "scene/Vector2.h"

namespace LibVellum {
class RenderPanel;
} // namespace LibVellum

class GMSnapshotListModel;

// The controller of the export page: the case's design variations in one render panel of the
// page's canvas, or in two side by side or stacked, each panel showing a variation of its own.
// The two panels of a split look at the same place: stacked ones share position and zoom, side
// by side ones are mirrored about the facial midline, so that the photo and its simulation line
// up. GUI thread.
class GMExportViewController : public GMViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(QString format READ format WRITE set_format NOTIFY formatChanged)
    Q_PROPERTY(QSizeF exportSize READ exportSize WRITE set_exportSize NOTIFY exportSizeChanged)
    Q_PROPERTY(QString destPath READ destPath WRITE set_destPath NOTIFY destPathChanged)
    Q_PROPERTY(PanelLayout *panelLayout READ panelLayout NOTIFY layoutChanged)
    Q_PROPERTY(ExportDestination exportDestination READ exportDestination WRITE setExportDestination
                   NOTIFY exportDestinationChanged)
    Q_PROPERTY(QVariantList panelVariations READ panelVariations NOTIFY panelVariationsChanged)

public:
    enum ExportDestination {
        LocalFile = 0,
        PhotoLibrary = 1,
        Mail = 2,
        Share = 3,
        Facebook = 4,
        ExportDestinationMax = 5,
    };
    Q_ENUM(ExportDestination)

    // The layouts in the order the page offers them.
    enum LayoutIndex {
        SingleLayout = 0,
        HorizontalSplitLayout = 1,
        VerticalSplitLayout = 2,
    };

    explicit GMExportViewController(QObject *parent = nullptr);
    ~GMExportViewController() override;

    QString format() const { return m_format; }
    QSizeF exportSize() const { return m_exportSize; }
    QString destPath() const { return m_destPath; }
    // Each stores the value and announces it when it differs; true when it did.
    bool set_format(const QString &format);
    bool set_exportSize(const QSizeF &exportSize);
    bool set_destPath(const QString &destPath);

    // The current layout: a copy of one of layouts().
    PanelLayout *panelLayout() { return &m_panelLayout; }
    const PanelLayout &currentLayout() const { return m_panelLayout; }
    QList<const PanelLayout *> layouts() const;
    ExportDestination exportDestination() const { return m_exportDestination; }
    // Set while the panels are side by side, mirrored about the midline.
    bool mirroredSplit() const { return m_mirroredSplit; }
    // The variation row each render panel shows, in panel order; -1 for a panel without a
    // variation of the case, such as a fresh scene in place of one that could not be read.
    QVariantList panelVariations() const;

    Q_INVOKABLE bool isConstrainedDevice() const;
    // The active panel's camera; 1 and the origin without a canvas.
    Q_INVOKABLE float getSceneViewZoom() const;
    Q_INVOKABLE QPoint getSceneViewPos() const;
    // 320 pixels wide, in the aspect of the canvas's drawing buffer; invalid before the first frame.
    Q_INVOKABLE QSize getPreviewImageSize() const;
    // How many preview pixels one pixel of the active panel spans, all panels counted; 0 without
    // a preview size.
    Q_INVOKABLE float getProjectionScale() const;

public Q_SLOTS:
    void setLayoutSingle();
    void setLayoutHSplit();
    void setLayoutVSplit();
    // Places each render panel by its item of the current layout, in the canvas's buffer pixels;
    // a panel the layout has no item for keeps its place.
    void updatePanelGeometry();
    void windowSizeUpdated(QSize newSize) override;
    void setExportDestination(GMExportViewController::ExportDestination dest);
    // 0 shows the simulation's outlines only, 1 and 2 its fills.
    void setSimulationViewMode(int mode);
    // A negative index or one past the variation list does nothing.
    void setCurrentVariation(uint panel, int index);
    // Shows variation row sceneIndex in a panel, keeping the page's layer switches as they are.
    void snapshotSelected(uint panel, uint sceneIndex);
    void initSceneContent() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

    // Image, STL and package export

    // Queues an image of the panels (an STL file when the format is "stl") at exportSize, after
    // checking that the destination can be written and has room; sizePct is not used. A
    // destination other than LocalFile gets a fresh file in a private folder instead of destPath.
    void performExport(const QString &format, int sizePct, const QString &destPath, const QVariant &effects);
    void performExport(const QString &format, int sizePct, const QString &destPath);
    // Queues an STL file of the tooth outlines at destPath, unchecked.
    void performSTLExport(const QString &destPath);
    // Queues the machine-learning image set into destFolder, unchecked.
    void exportMLPackage(const QString &destFolder);
    // "GMR - " and the patient's name; "GMR - Unnamed" without a name or an open case.
    QString defaultFilename() const;
    // The open case's identifier in braces; empty without an open case.
    QString activeCaseId() const;

Q_SIGNALS:
    void formatChanged(QString format);
    void exportSizeChanged(QSizeF exportSize);
    void destPathChanged(QString destPath);
    void layoutChanged();
    void exportDestinationChanged();
    void panelVariationsChanged();

    // Image, STL and package export

    void exportCompleted(QString outPath);
    void exportErrorLessThan50MBAvailable();
    void exportErrorFileNotWritable();

private Q_SLOTS:
    // A panel's camera moved: the other panel of a split follows on the GUI thread's next turn.
    void panelViewBoundsChanged(LibVellum::RenderPanel *senderPanel);

private Q_SLOTS:
    // One signal per finished render task: completed when it succeeded, else not writable.
    void exportDone(LibVellum::RenderTask task);

protected:
    // Bytes free to this process on the volume holding folder; none when that volume is not
    // valid or not ready. Tests answer it.
    virtual std::optional<qint64> availableBytes(const QString &folder) const;

private:
    // Stores a property's value and announces it when it differs; true when it did.
    template <typename Value, typename Signal>
    bool storeChanged(Value &field, const Value &value, Signal changed);
    LibVellum::VellumItem *canvas() const;
    GMSnapshotListModel *snapshots() const;
    void buildPanelLayouts();
    // Puts the layout's name and items into the current layout.
    void useLayout(LayoutIndex index);
    // Adds the second render panel when there is only one.
    void ensureSecondPanel();
    // Sets both the camera's current and target zoom of a panel to 1.
    void resetPanelZoom(int panelIndex);
    void applyLayerSwitches(bool guides, bool measures, bool simulation, bool design);
    // Reads a variation's scene and hands it, empty when it cannot be read, to done on the GUI
    // thread; nothing happens without an open case.
    void loadVariationScene(const QString &sceneId, const std::function<void(LibVellum::SynchronizingScene)> &done);
    // The first variation's scene in the second panel; a failed read gives a fresh scene.
    void showFirstVariationInSecondPanel(const QString &sceneId, LibVellum::SynchronizingScene scene);
    // The second panel with both panels' zoom reset; false without a canvas.
    bool prepareSplit();
    // Reads the first variation for the second panel with rendering paused; beforeBinding runs
    // once it is read, then the scene is bound and finish runs. Nothing without a variation.
    void readSplitScene(const std::function<void()> &beforeBinding, const std::function<void()> &finish);
    void finishHorizontalSplit();
    void finishVerticalSplit();
    void showVariationInPanel(uint panel, const QString &sceneId, LibVellum::SynchronizingScene scene);
    // Remembers which variation a panel shows; an empty id for a scene not stored in the case.
    void setPanelVariation(uint panel, const QString &sceneId);
    // The focus panel shows its design as the design page does: the simulation where the scene
    // has one, else the tooth outlines. Builds no simulation.
    void showDesignInFocusPanel();
    // Runs step with the panel focused, then gives the focus back; false, with a warning, when
    // there is no such panel.
    bool withPanelFocused(uint panel, const std::function<void()> &step);
    // Binds a scene to a panel with the export page's guides and the case's measurement scale.
    void setPanelScene(uint panel, LibVellum::SynchronizingScene scene);
    // A design scene built from the case's photos, not stored in the case.
    void loadPanelScene(uint panel);
    // Moves the panel that did not move to follow the one that did.
    void followPanelView(LibVellum::RenderPanel *senderPanel, const Vector2 &targetPosition, float targetZoom);
    // Connects the canvas's finished render tasks to exportDone, once however often it runs.
    void connectRenderTaskCompletion();

    QString m_format;
    QSizeF m_exportSize;
    QString m_destPath;
    bool m_mirroredSplit = false;
    bool m_switchingVariation = false;
    QStringList m_panelSceneIds;
    std::vector<std::unique_ptr<PanelLayout>> m_layouts;
    PanelLayout m_panelLayout;
    ExportDestination m_exportDestination = LocalFile;
    QMutex m_viewSyncMutex;

    // Image, STL and package export

    // Where an export that is not to a local file goes: a folder only this user may enter,
    // made once under the temporary location; empty when it cannot be made.
    QString privateExportFolder();
    // The local file a LocalFile export writes; its extension is appended unless already there.
    static QString localOutputPath(const QString &destUrl, const QString &extension);
    // Checks the output file's folder and an existing file; removes that file once all pass.
    bool prepareOutputFile(const QString &path);
    // Hands a task to the canvas; without one it is dropped with a warning.
    void queueRenderTask(const LibVellum::RenderTask &task);

    QString m_privateExportFolder;
};
