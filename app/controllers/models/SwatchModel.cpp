/*
 * Fills a fixed palette of colour names at construction: greys first, then hues.
 */
#include "SwatchModel.h"

#include <QColor>

namespace {

constexpr int SwatchGreyLevels = 6;
constexpr int SwatchCount = 28;

} // namespace

SwatchModel::SwatchModel(QObject *parent)
    : QQmlVariantListModel(parent)
{
    for (int i = 0; i < SwatchGreyLevels; ++i) {
        // Runs from 1 (white) at i = 0 to 0 (black) at i = 5.
        const float lightness = float(double(SwatchGreyLevels - 1 - i) / (SwatchGreyLevels - 1));
        append(QColor::fromHslF(1.0f, 0.0f, lightness, 1.0f).name());
    }
    for (int i = SwatchGreyLevels; i < SwatchCount; ++i) {
        // Runs from 1/23 to 22/23, leaving out 0 and 1, which are the same red.
        const float hue = float(double(i - (SwatchGreyLevels - 1)) / (SwatchCount - SwatchGreyLevels + 1));
        append(QColor::fromHslF(hue, 0.9f, 0.5f, 1.0f).name());
    }
}

int SwatchModel::indexOfColor(const QString &col) const
{
    // Compares text, and name() writes lower-case "#rrggbb"; other spellings give -1.
    return int(list().indexOf(QVariant(col)));
}
