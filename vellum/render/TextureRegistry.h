#pragma once

#include <QMap>
#include <QMutex>

#include <memory>

namespace LibVellum {

class Texture2D;

// Textures the scene builders and the guide elements share under two integer keys. It keeps
// them alive; scene loads on worker threads fill it while the GUI thread reads.
class TextureRegistry
{
public:
    // The movement handle's image, shared by the editing tools that show one.
    static constexpr int MoveHandleTextureKey = 108;

    static TextureRegistry *instance();

    TextureRegistry(const TextureRegistry &) = delete;
    TextureRegistry &operator=(const TextureRegistry &) = delete;
    virtual ~TextureRegistry();

    // Replaces whatever was registered under the same keys.
    void registerTexture(const std::shared_ptr<Texture2D> &texture, int key1, int key2);
    // Empty when nothing is registered under the keys.
    std::shared_ptr<Texture2D> texture(int key1, int key2) const;

private:
    TextureRegistry();

    mutable QMutex m_mutex;
    QMap<int, QMap<int, std::shared_ptr<Texture2D>>> m_textures;
};

} // namespace LibVellum
