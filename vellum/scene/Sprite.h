#pragma once

#include "scene/Color4ub.h"
#include "scene/Path.h"
#include "scene/SceneElement.h"

#include <QString>

#include <memory>
#include <vector>

namespace LibVellum {

struct CaseFolders;
class Effect;
class MeshingPathFill;
class SceneView;
class Texture2D;
class Texture2DSplit;

// A textured rectangle centred on its own origin: the photographs of a case (tiled), the icons
// and handles of guides and manipulators (plain images), the lip mask and, through a subclass,
// the simulated teeth. Mask paths, closed outlines in scene coordinates, either split the
// rectangle into an inner and an outer colour through the stencil buffer or are filled with a
// texture of their own.
class Sprite : public SceneElement
{
    Q_OBJECT

public:
    // A mask outline and the mesh it is drawn from.
    struct MaskPath
    {
        MaskPath();
        ~MaskPath();
        std::shared_ptr<Texture2D> texture;
        Path path;
        std::unique_ptr<MeshingPathFill> mesh;
        bool meshDirty = true;
    };

    // The part of a tile level one camera needs: what Update() asks the tiled texture to load.
    struct TileRequest
    {
        int level = 0;
        int firstColumn = 0;
        int firstRow = 0;
        int columns = 0;
        int rows = 0;
    };

    // Every sprite can be hit within at least this many local units either side of its centre.
    static constexpr float MinimumHitHalfExtent = 32.0f;
    // The size of a sprite whose image file could not be read.
    static constexpr int MissingImageSize = 500;
    // The share of the remaining gap a fading colour covers each frame.
    static constexpr float ColorFadeStep = 1.0f / 15.0f;

    Sprite();
    ~Sprite() override;

    int elementType() const override;
    AABB localBounds() const override;
    bool hitTest(const Vector2 &scenePoint, float tolerance) override;
    void updateGeometry() override;
    void Update(const std::shared_ptr<const RenderPanel> &panel, const DrawContext *context) override;
    void prepareResources(const std::shared_ptr<RenderPanel> &panel) override;
    void render(RenderBuffer *buffer) override;
    void drawForPicking(quint32 pickValue) override;

    int width() const { return m_width; }
    int height() const { return m_height; }
    void setSize(int width, int height);

    // Children are active exactly while the target colour is opaque.
    void setColor(Color4ub color, bool animated = false);
    Color4ub color() const { return m_color; }
    Color4ub displayedColor() const { return m_displayedColor; }
    Color4ub innerMaskColor() const { return m_innerMaskColor; }
    Color4ub outerMaskColor() const { return m_outerMaskColor; }
    void setInnerMaskColor(Color4ub color) { m_innerMaskColor = color; }
    void setOuterMaskColor(Color4ub color) { m_outerMaskColor = color; }

    const std::shared_ptr<Effect> &effect() const { return m_effect; }
    void createTextureMixEffect();
    void createWhiteningEffect();

    const std::shared_ptr<Texture2D> &texture() const { return m_texture; }
    Texture2DSplit *tiledTexture() const { return m_tiledTexture.get(); }
    // An empty texture is ignored. Either replaces the other kind of image.
    void setTexture(const std::shared_ptr<Texture2D> &texture);
    // Takes ownership; null only drops the current tiled texture.
    void setTiledTexture(Texture2DSplit *tiles);

    int maskPathCount() const { return int(m_maskPaths.size()); }
    // Index must be below maskPathCount().
    const MaskPath &maskPathAt(int index) const { return *m_maskPaths[size_t(index)]; }
    void addMaskPath(const Path &path, const std::shared_ptr<Texture2D> &texture);
    // Replaces the points and the closed flag, keeps the texture. Index must be below
    // maskPathCount(); anything else is logged and ignored.
    void setMaskPath(int index, const Path &path);

    // The photo slot shown (RequiredImageType), -1 for none.
    int photoTag() const { return m_photoTag; }
    void setPhotoTag(int tag) { m_photoTag = tag; }
    // The EXIF orientation of the image's file, 0 when it has none, -1 before an image.
    int exifTag() const { return m_exifTag; }

    bool isMaskOnlyRendering() const { return m_maskOnlyRendering; }
    void setMaskOnlyRendering(bool maskOnly);
    bool isPickable() const { return m_pickable; }
    void setPickable(bool pickable) { m_pickable = pickable; }
    bool showsLoadingIndicator() const { return m_showLoadingIndicator; }
    void setShowLoadingIndicator(bool show) { m_showLoadingIndicator = show; }
    float loadingAngle() const { return m_loadingAngle; }

    // A fade, a tile load or the loading indicator still needs frames.
    bool hasPendingVisualChange() const;
    // The tiles of the tiled texture's built levels that the camera needs, with the margin of
    // two tiles on every side.
    TileRequest tileRequest(const SceneView &camera) const;

    // The photo source of a stored relative photo path in the current case folder: old photo
    // names map to their current ones. Empty (logged) when the path leads out of the folder.
    static QString photoSourceForStoredPath(const QString &storedPath);
    // The same against given folders, for a caller that must see one set for many paths.
    static QString photoSourceForStoredPath(const QString &storedPath, const CaseFolders &folders);
    // Shows the photo tiled from the shared tile cache of source and reports its tiles.
    void setPhotoSource(const QString &source);

    static std::shared_ptr<Texture2D> loadingTexture();
    static void loadLoadingTexture();
    static void releaseLoadingTexture();
    // The image a stored manipulator icon name stands for, as an unloaded texture; empty
    // (logged) for anything that is not a Qt resource.
    static std::shared_ptr<Texture2D> loadLegacyManipImage(const QString &name);
    static int readExifOrientation(const QString &path);
    static int requiredImageTypeForPath(const QString &path);
    // Rising channels cover the fraction of their gap, falling channels jump to the target.
    static Color4ub lerpColor4ub(Color4ub current, Color4ub target, float fraction);

Q_SIGNALS:
    void loadingFinished(int photoTag);

protected:
    // Drops the image so that a subclass that paints its own draws it again.
    void releaseTexture() { m_texture.reset(); }
    void drawTexturedQuad(Color4ub color);
    void drawMaskPaths(Color4ub color, bool textured);

private Q_SLOTS:
    void tilerGenerationFinished();

private:
    // The scene file record restores the texture and the tiled photo side by side, which the
    // setters never leave, and sets the size and tags without reading the image.
    template <class Archive, std::same_as<Sprite> Picture>
    friend void save(Archive &archive, const Picture &sprite, std::uint32_t version);
    template <class Archive, std::same_as<Sprite> Picture>
    friend void load(Archive &archive, Picture &sprite, std::uint32_t version);

    void requestVisibleTiles(const SceneView &camera);
    void loadPendingTexture();
    void drawTileLevel(int level, Color4ub color);
    void drawLoadingIndicator();
    // The stencil marks the inside of the mask paths, then inside and outside draw in turn.
    template <typename DrawInside, typename DrawOutside>
    void drawThroughMask(bool inside, bool outside, DrawInside drawInside, DrawOutside drawOutside);
    Matrix4 quadMatrix() const;

    std::vector<std::unique_ptr<MaskPath>> m_maskPaths;
    std::shared_ptr<Effect> m_effect;
    std::shared_ptr<Texture2D> m_texture;
    std::unique_ptr<Texture2DSplit> m_tiledTexture;
    int m_width = 0;
    int m_height = 0;
    float m_loadingAngle = 0.0f;
    bool m_showLoadingIndicator = false;
    Color4ub m_displayedColor = Color4ub::White;
    Color4ub m_color = Color4ub::White;
    Color4ub m_innerMaskColor = Color4ub::White;
    Color4ub m_outerMaskColor = Color4ub::White;
    bool m_maskOnlyRendering = false;
    bool m_pickable = true;
    int m_photoTag = -1;
    int m_exifTag = -1;
};

} // namespace LibVellum
