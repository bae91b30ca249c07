/*
 * Gives case photos their file names and supplies the default behaviour of the optional remote
 * operations. The defaults touch no state, so a provider overrides just those it needs, and
 * callers can use the same calls and chain on the futures with any provider.
 */
#include "GMAbstractCaseDataProvider.h"

QString GMAbstractCaseDataProvider::photoFileName(RequiredImageType type)
{
    // These names locate stored photos, so changing one would leave existing files unfound.
    switch (type) {
    case RequiredFrontal:
        return QStringLiteral("RequiredFrontal.jpg");
    case RequiredRetracted:
        return QStringLiteral("RequiredRetracted.jpg");
    case RequiredOcclusal:
        return QStringLiteral("RequiredOcclusal.jpg");
    case Required12OClock:
        return QStringLiteral("Required12OClock.jpg");
    case OptionalLeftProfile:
        return QStringLiteral("OptionalLeftProfile.jpg");
    case OptionalRightProfile:
        return QStringLiteral("OptionalRightProfile.jpg");
    default:
        // The enumerator's number becomes part of the name, so renumbering such types would point
        // them at other files.
        return QStringLiteral("user_photo_%1.jpg").arg(int(type));
    }
}

void GMAbstractCaseDataProvider::close()
{
}

QFuture<void> GMAbstractCaseDataProvider::flush(int timeoutMs)
{
    // Nothing is pending here, so the timeout has no effect.
    Q_UNUSED(timeoutMs)
    return QtFuture::makeReadyFuture();
}

void GMAbstractCaseDataProvider::startListeningToScene(const QUuid &sceneId,
                                                       SceneListener listener)
{
    // The listener was taken by value, so whatever this copy captured is released on return.
    Q_UNUSED(sceneId)
    Q_UNUSED(listener)
}

void GMAbstractCaseDataProvider::stopListeningToScene()
{
}

void GMAbstractCaseDataProvider::startListeningToVariations(const QJsonArray &scenesMeta,
                                                            const QString &activeSceneId,
                                                            VariationsListener listener)
{
    Q_UNUSED(scenesMeta)
    Q_UNUSED(activeSceneId)
    Q_UNUSED(listener)
}

void GMAbstractCaseDataProvider::stopListeningToVariations()
{
}

QFuture<void> GMAbstractCaseDataProvider::writeActiveSceneId(const QString &sceneId)
{
    Q_UNUSED(sceneId)
    return QtFuture::makeReadyFuture();
}

void GMAbstractCaseDataProvider::purgeSceneAssets(const QUuid &sceneId)
{
    Q_UNUSED(sceneId)
}
