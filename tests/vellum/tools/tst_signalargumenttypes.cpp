#include "render/EffectTextureMix.h"
#include "render/TextureCacheCoordinator.h"
#include "render/VellumEngine.h"
#include "render/VellumItem.h"
#include "scene/CalibrationLine.h"
#include "scene/DesignLayer.h"
#include "scene/MaskLayer.h"
#include "scene/RulerDimension.h"
#include "scene/ScaleCaliper.h"
#include "scene/Scene.h"
#include "scene/SceneElement.h"
#include "scene/SimulationComponent.h"
#include "scene/Sprite.h"
#include "scene/Stroke.h"
#include "scene/VirizSimulationLayer.h"
#include "tools/AbstractTool.h"
#include "tools/DrawContext.h"
#include "tools/MagnifierLoupe.h"
#include "tools/ManipButton.h"
#include "tools/RenderPanel.h"
#include "tools/ScaleCalibrationTool.h"
#include "tools/ToolContextAction.h"
#include "tools/ToolManager.h"
#include "tools/UndoStack.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace LibVellum;

Q_DECLARE_METATYPE(const QMetaObject *)

class PanelReceiver : public QObject
{
    Q_OBJECT

public:
    std::atomic<RenderPanel *> received = nullptr;
    std::atomic<QThread *> receivedOn = nullptr;

public Q_SLOTS:
    void take(LibVellum::RenderPanel *panel)
    {
        received = panel;
        receivedOn = QThread::currentThread();
    }
};

// Every signal of the library may be connected queued, spied on or handed to QML, and each of
// those needs the meta-type system to know the argument types. A pointer to a class that is
// only forward-declared where the signal is declared goes unnoticed at build time and fails at
// run time.
class SignalArgumentTypesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void argumentsAreKnown_data();
    void argumentsAreKnown();
    void panelCrossesThreads();
};

// Names are known once the library is in use: its first element or draw context registers them.
void SignalArgumentTypesTest::initTestCase()
{
    const auto element = std::make_shared<Stroke>();
    QVERIFY(QMetaType::fromName("LibVellum::ElementId").isValid());
}

void SignalArgumentTypesTest::argumentsAreKnown_data()
{
    QTest::addColumn<const QMetaObject *>("metaObject");

    const QMetaObject *classes[] = {
        &DrawContext::staticMetaObject,        &RenderPanel::staticMetaObject,
        &UndoStack::staticMetaObject,          &Scene::staticMetaObject,
        &SceneElement::staticMetaObject,       &Stroke::staticMetaObject,
        &Sprite::staticMetaObject,             &MaskLayer::staticMetaObject,
        &DesignLayer::staticMetaObject,        &SimulationComponent::staticMetaObject,
        &VirizSimulationLayer::staticMetaObject, &TextureCacheCoordinator::staticMetaObject,
        &EffectTextureMix::staticMetaObject,   &VellumEngine::staticMetaObject,
        &VellumItem::staticMetaObject,         &ToolManager::staticMetaObject,
        &AbstractTool::staticMetaObject,       &ToolContextAction::staticMetaObject,
        &ManipButton::staticMetaObject,        &MagnifierLoupe::staticMetaObject,
        &RulerDimension::staticMetaObject,     &ScaleCaliper::staticMetaObject,
        &CalibrationLine::staticMetaObject,    &ScaleCalibrationTool::staticMetaObject,
    };
    for (const QMetaObject *metaObject : classes)
        QTest::newRow(metaObject->className()) << metaObject;
}

void SignalArgumentTypesTest::argumentsAreKnown()
{
    QFETCH(const QMetaObject *, metaObject);

    for (int m = metaObject->methodOffset(); m < metaObject->methodCount(); ++m) {
        const QMetaMethod method = metaObject->method(m);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        for (int p = 0; p < method.parameterCount(); ++p) {
            const QMetaType type = method.parameterMetaType(p);
            const QByteArray where = method.methodSignature() + " argument " + QByteArray::number(p);
            QVERIFY2(type.isValid(), where.constData());
            // A name lookup is what a queued connection falls back on.
            QVERIFY2(QMetaType::fromName(method.parameterTypeName(p)) == type, where.constData());
            if (method.parameterTypeName(p).endsWith('*'))
                QVERIFY2(type.flags().testFlag(QMetaType::PointerToQObject), where.constData());
        }
    }
}

// A queued connection made by name, as QML and string connections make it, needs the argument
// type by name on both sides.
void SignalArgumentTypesTest::panelCrossesThreads()
{
    DrawContext context;
    const auto panel = std::make_shared<RenderPanel>();
    context.addRenderPanel(panel);

    QThread thread;
    PanelReceiver receiver;
    receiver.moveToThread(&thread);
    const QMetaMethod signal = QMetaMethod::fromSignal(&DrawContext::viewBoundsChanged);
    const QMetaMethod slot =
        receiver.metaObject()->method(receiver.metaObject()->indexOfSlot("take(LibVellum::RenderPanel*)"));
    QVERIFY(slot.isValid());
    QVERIFY(connect(&context, signal, &receiver, slot, Qt::QueuedConnection));
    QSignalSpy spy(&context, &DrawContext::viewBoundsChanged);
    thread.start();

    context.setPanelView(0, Vector2(3.0f, 4.0f), 2.0f);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<RenderPanel *>(), panel.get());
    QTRY_VERIFY(receiver.received.load() != nullptr);
    QCOMPARE(receiver.received.load(), panel.get());
    QCOMPARE(receiver.receivedOn.load(), &thread);

    thread.quit();
    thread.wait();
}

QTEST_GUILESS_MAIN(SignalArgumentTypesTest)
#include "tst_signalargumenttypes.moc"
