#pragma once

#include "render/GestureEvent.h"
#include "render/MouseInputEvent.h"
#include "render/TouchPoint.h"
#include "scene/AABB.h"
#include "scene/ContentLayer.h"
#include "scene/SceneElement.h"
#include "scene/Stroke.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace SceneTest {

// What the recording elements report: one line per call, and the pick values in drawing order.
struct Recorder
{
    QStringList events;
    QList<std::pair<const LibVellum::SceneElement *, quint32>> picks;

    // The lines that start with the given word ("pick", "update", ...).
    QStringList eventsOf(const QString &kind) const
    {
        QStringList lines;
        for (const QString &line : events) {
            if (line.startsWith(kind + QLatin1Char(' ')))
                lines.append(line);
        }
        return lines;
    }
};

// Adds recording of the scene's calls to any element class. Hooks let a test change the tree
// from inside the walks.
template <typename Base>
class Recording : public Base
{
public:
    explicit Recording(Recorder *recorder = nullptr, QString name = {})
        : m_recorder(recorder)
        , m_name(std::move(name))
    {
    }

    QString name() const { return m_name; }

    std::function<void()> onUpdate;
    std::function<void()> onPrepare;
    std::function<void()> onPick;

    void Update(const std::shared_ptr<const LibVellum::RenderPanel> &, const LibVellum::DrawContext *) override
    {
        record(QStringLiteral("update ") + m_name);
        if (onUpdate)
            onUpdate();
    }

    // Does not forward to the children, so each line stands for one call of the walk.
    void prepareResources(const std::shared_ptr<LibVellum::RenderPanel> &) override
    {
        record(QStringLiteral("prepare ") + m_name);
        if (onPrepare)
            onPrepare();
    }

    void render(LibVellum::RenderBuffer *buffer) override
    {
        record(QStringLiteral("render ") + m_name);
        Base::render(buffer);
    }

    void drawForPicking(quint32 value) override
    {
        record(QStringLiteral("pick %1 %2").arg(m_name).arg(value));
        if (m_recorder)
            m_recorder->picks.append({this, value});
        if (onPick)
            onPick();
    }

    void setSelected(bool selected) override
    {
        record(QStringLiteral("selected %1 %2").arg(m_name, selected ? QStringLiteral("true") : QStringLiteral("false")));
    }

protected:
    void record(const QString &line) const
    {
        if (m_recorder)
            m_recorder->events.append(line);
    }

private:
    Recorder *m_recorder;
    QString m_name;
};

// A plain element with a settable type code, box, centre, lock state and input acceptance.
class RecordingElement : public Recording<LibVellum::SceneElement>
{
public:
    using Recording::Recording;

    static std::shared_ptr<RecordingElement> create(Recorder *recorder, const QString &name,
                                                    int type = LibVellum::LayerType)
    {
        auto element = std::make_shared<RecordingElement>(recorder, name);
        element->type = type;
        return element;
    }

    int type = LibVellum::LayerType;
    AABB bounds;
    Vector2 center;
    bool locked = false;
    bool accepting = false;
    int geometryUpdates = 0;

    void setBounds(const Vector2 &boxCenter, const Vector2 &halfExtent)
    {
        bounds.valid = true;
        bounds.center = boxCenter;
        bounds.offset = halfExtent;
    }

    int elementType() const override { return type; }
    AABB localBounds() const override { return bounds; }
    void updateGeometry() override { ++geometryUpdates; }
    Vector2 localCenter() const override { return center; }
    bool isLocked() const override { return locked; }
    bool acceptsInput() const override { return accepting; }

    bool touchBegan(const LibVellum::TouchPoint &, LibVellum::ToolManager *) override { return handled(QStringLiteral("touchBegan")); }
    bool touchMoved(const LibVellum::TouchPoint &, LibVellum::ToolManager *) override { return handled(QStringLiteral("touchMoved")); }
    bool touchEnded(const LibVellum::TouchPoint &, LibVellum::ToolManager *) override { return handled(QStringLiteral("touchEnded")); }
    bool touchCancelled(const LibVellum::TouchPoint &, LibVellum::ToolManager *) override { return handled(QStringLiteral("touchCancelled")); }
    bool mousePressed(const LibVellum::MouseInputEvent &, LibVellum::ToolManager *) override { return handled(QStringLiteral("mousePressed")); }
    bool mouseReleased(const LibVellum::MouseInputEvent &, LibVellum::ToolManager *) override { return handled(QStringLiteral("mouseReleased")); }
    bool mouseMoved(const LibVellum::MouseInputEvent &, LibVellum::ToolManager *) override { return handled(QStringLiteral("mouseMoved")); }
    bool mouseCancelled(const LibVellum::MouseInputEvent &, LibVellum::ToolManager *) override { return handled(QStringLiteral("mouseCancelled")); }
    bool gestureNone(const LibVellum::GestureEvent &, LibVellum::ToolManager *) override { return handled(QStringLiteral("gestureNone")); }
    bool gestureStarted(const LibVellum::GestureEvent &, LibVellum::ToolManager *) override { return handled(QStringLiteral("gestureStarted")); }
    bool gestureUpdated(const LibVellum::GestureEvent &, LibVellum::ToolManager *) override { return handled(QStringLiteral("gestureUpdated")); }
    bool gestureFinished(const LibVellum::GestureEvent &, LibVellum::ToolManager *) override { return handled(QStringLiteral("gestureFinished")); }
    bool gestureCancelled(const LibVellum::GestureEvent &, LibVellum::ToolManager *) override { return handled(QStringLiteral("gestureCancelled")); }

private:
    bool handled(const QString &handler)
    {
        record(handler);
        return true;
    }
};

// A content layer that reports its own pick value and walk calls.
class RecordingContentLayer : public Recording<LibVellum::ContentLayer>
{
public:
    using Recording::Recording;

    static std::shared_ptr<RecordingContentLayer> create(Recorder *recorder, const QString &name)
    {
        return std::make_shared<RecordingContentLayer>(recorder, name);
    }
};

// A stroke whose type code can be changed, standing in for the stroke subclasses (guide lines,
// calipers) that keep the Stroke base but answer their own code.
class RecordingStroke : public Recording<LibVellum::Stroke>
{
public:
    using Recording::Recording;

    static std::shared_ptr<RecordingStroke> create(Recorder *recorder, const QString &name,
                                                   int pointCount = 0, bool closed = false,
                                                   const QString &toothTag = {})
    {
        auto stroke = std::make_shared<RecordingStroke>(recorder, name);
        for (int i = 0; i < pointCount; ++i)
            stroke->path()->append(Vector2(float(i * 10), float(i % 2 ? 5 : 0)));
        stroke->path()->setClosed(closed);
        stroke->setUserTag(toothTag);
        return stroke;
    }

    int type = LibVellum::StrokeType;
    int elementType() const override { return type; }
};

// Catches the messages logged while it lives (instead of printing them), so a test can check
// that a misuse was reported, and under which category.
class MessageCatcher
{
public:
    struct Message
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    MessageCatcher()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageCatcher::handle);
    }
    ~MessageCatcher()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    // Warnings of the scene library's category whose text matches the pattern.
    int vellumWarnings(const QRegularExpression &pattern = QRegularExpression(QStringLiteral("."))) const
    {
        int count = 0;
        for (const Message &message : messages) {
            if (message.type == QtWarningMsg && message.category == QLatin1String("vellum")
                && pattern.match(message.text).hasMatch()) {
                ++count;
            }
        }
        return count;
    }

    QList<Message> messages;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current)
            s_current->messages.append({type, QString::fromLatin1(context.category), text});
    }

    inline static MessageCatcher *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace SceneTest
