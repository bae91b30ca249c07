#pragma once

#include "QQmlVariantListModel.h"

// The 28 colours of the stroke colour picker as "#rrggbb" names: six grey levels from white to
// black, then 22 saturated hues around the colour wheel.
class SwatchModel : public QQmlVariantListModel
{
    Q_OBJECT

public:
    explicit SwatchModel(QObject *parent = nullptr);

    // The first row whose name is exactly col (names are lower case), else -1.
    Q_INVOKABLE int indexOfColor(const QString &col) const;
};
