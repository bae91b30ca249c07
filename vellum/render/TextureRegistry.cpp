/*
 * Stores textures in a nested map under one mutex; a lookup copies the shared pointer while
 * locked, so the caller's texture survives a later replacement.
 */
#include "render/TextureRegistry.h"

#include "render/Texture2D.h"

#include <QMutexLocker>

namespace LibVellum {

TextureRegistry::TextureRegistry() = default;

TextureRegistry::~TextureRegistry() = default;

TextureRegistry *TextureRegistry::instance()
{
    // Never destroyed: its textures would die after the texture cache at exit.
    static TextureRegistry *const registry = new TextureRegistry;
    return registry;
}

void TextureRegistry::registerTexture(const std::shared_ptr<Texture2D> &texture, int key1,
                                      int key2)
{
    const QMutexLocker locker(&m_mutex);
    // A first key1 gets its inner map here; a replaced texture whose last owner was the map is
    // destroyed under the lock.
    m_textures[key1].insert(key2, texture);
}

std::shared_ptr<Texture2D> TextureRegistry::texture(int key1, int key2) const
{
    const QMutexLocker locker(&m_mutex);
    const auto inner = m_textures.constFind(key1);
    if (inner == m_textures.cend())
        return {};
    // An unknown key2 yields an empty pointer.
    return inner->value(key2);
}

} // namespace LibVellum
