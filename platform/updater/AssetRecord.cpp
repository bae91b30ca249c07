/*
 * Converts between Release values and the C records that cross the C interface. Every string
 * placed in a record is a separate malloc copy in UTF-8, so a record stays valid after its source
 * is gone and is released with clearAsset before the record itself is freed.
 */
#include "AssetRecord.h"

#include <cstdlib>
#include <cstring>

namespace updaterlayer {

namespace {

char *copyOf(const char *text)
{
    if (!text)
        return nullptr;
    // One more byte for the terminator: "3.6.0" takes 6.
    const size_t length = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(std::malloc(length));
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

char *copyOf(const QString &text)
{
    // The temporary UTF-8 array lives until the return expression ends, long enough to be copied.
    return copyOf(text.toUtf8().constData());
}

QString textOf(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

void fill(vpkc_asset_t *asset, const Release &release)
{
    asset->version = copyOf(release.version);
    asset->size = release.size;
    asset->notes_markdown = copyOf(release.notesMarkdown);
    asset->file_name = copyOf(release.fileName);
}

} // namespace

vpkc_asset_t *newAsset(const Release &release)
{
    auto *asset = static_cast<vpkc_asset_t *>(std::calloc(1, sizeof(vpkc_asset_t)));
    if (asset)
        fill(asset, release);
    return asset;
}

vpkc_update_info_t *newUpdateInfo(const Release &release)
{
    auto *update = static_cast<vpkc_update_info_t *>(std::calloc(1, sizeof(vpkc_update_info_t)));
    if (update)
        fill(&update->target_release, release);
    return update;
}

Release releaseOf(const vpkc_asset_t &asset)
{
    return {textOf(asset.version), asset.size, textOf(asset.notes_markdown), textOf(asset.file_name)};
}

// Overwrites the target's pointers without freeing them, so the target must hold no strings yet.
void copyAssetInto(vpkc_asset_t *target, const vpkc_asset_t &source)
{
    target->version = copyOf(source.version);
    target->size = source.size;
    target->notes_markdown = copyOf(source.notes_markdown);
    target->file_name = copyOf(source.file_name);
}

void clearAsset(vpkc_asset_t *asset)
{
    std::free(asset->version);
    std::free(asset->notes_markdown);
    // Zeroed afterwards, so clearing the record again only frees null pointers.
    std::free(asset->file_name);
    *asset = vpkc_asset_t{};
}

} // namespace updaterlayer
