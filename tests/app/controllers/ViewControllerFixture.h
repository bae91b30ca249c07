#pragma once

#include "scene/ElementId.h"
#include "scene/MaskLayer.h"
#include "scene/MouthShadow.h"
#include "scene/Path.h"
#include "scene/Sprite.h"
#include "scene/Vector2.h"

#include <QColor>
#include <QImage>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <cstdlib>
#include <memory>

// What the view controller's test programs share: a journal of a controller's signals, the lip
// mask a page has drawn and a colour comparison that allows for a photo's compression.
namespace viewcontrollertest {

// Every signal of an object, by name, in the order they came.
class SignalJournal : public QObject
{
    Q_OBJECT

public:
    explicit SignalJournal(QObject *source)
    {
        const QMetaObject *type = source->metaObject();
        const QMetaMethod recorder = metaObject()->method(metaObject()->indexOfSlot("record()"));
        for (int i = QObject::staticMetaObject.methodCount(); i < type->methodCount(); ++i) {
            if (type->method(i).methodType() == QMetaMethod::Signal)
                connect(source, type->method(i), this, recorder);
        }
    }

    // The recorded names that are among wanted, in their order.
    QStringList only(const QStringList &wanted) const
    {
        QStringList kept;
        for (const QString &name : names) {
            if (wanted.contains(name))
                kept.append(name);
        }
        return kept;
    }

    QStringList names;

public Q_SLOTS:
    void record() { names.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name())); }
};

// Gives the lip mask a closed outline of the lips' opening.
inline void outlineMouth(LibVellum::MaskLayer &mask)
{
    LibVellum::Path outline;
    for (const Vector2 &point : {Vector2(-50, 280), Vector2(50, 280), Vector2(0, 320)})
        outline.append(point);
    outline.setClosed(true);
    mask.setMaskPath(outline);
}

// Adds the mask sprite and the mouth shadow where the mask layer lacks them.
inline void addLipMaskParts(LibVellum::MaskLayer &mask)
{
    if (!mask.maskSprite()) {
        auto sprite = std::make_shared<LibVellum::Sprite>();
        sprite->setKey(LibVellum::LipMaskSpriteKey);
        mask.addChild(sprite);
    }
    if (!mask.mouthShadow()) {
        auto shadow = std::make_shared<LibVellum::MouthShadow>();
        shadow->setKey(LibVellum::MouthShadowKey);
        mask.addChild(shadow);
    }
}

// Equal but for what the JPEG compression and the filtering of a photo change.
inline bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
        && std::abs(a.blue() - b.blue()) <= 12;
}

// How many pixels of the area of frame are near colour.
inline int countNear(const QImage &frame, const QRect &area, const QColor &colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(frame.pixelColor(x, y), colour) ? 1 : 0;
    }
    return count;
}

} // namespace viewcontrollertest
