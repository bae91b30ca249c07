#pragma once

#include "UpdaterLayer.h"
#include "UpdaterTestControl.h"

namespace updaterlayer {

// The layer's C records, built from and read into releases. Their strings are owned copies
// made with malloc, freed by the layer's free functions.
vpkc_asset_t *newAsset(const Release &release);
vpkc_update_info_t *newUpdateInfo(const Release &release);
Release releaseOf(const vpkc_asset_t &asset);
void copyAssetInto(vpkc_asset_t *target, const vpkc_asset_t &source);
void clearAsset(vpkc_asset_t *asset);

} // namespace updaterlayer
