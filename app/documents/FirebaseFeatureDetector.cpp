/*
 * Sends a reduced JPEG copy of a photo to a cloud function and turns the reply into a face record
 * in the full photo's pixels. requestFaceLandmarks checks, encodes and calls; the outcome is
 * handed over to the detector's thread, where complete separates errors from replies and gives a
 * usable reply to readResponse. The two sizes stored at the start give the factors that scale the
 * reply back. While m_busy is set a second request is refused, so the stored tag and sizes stay
 * those of the running one.
 */
#include "FirebaseFeatureDetector.h"

#include "FaceData.h"
#include "GMLogging.h"
#include "PixelCoordinate.h"
#include "cloud/FbBridge.h"
#include "cloud/FbHandOver.h"

#include "firebase/app.h"
#include "firebase/auth.h"
#include "firebase/functions.h"

#include <QBuffer>
#include <QHash>

#include <optional>
#include <vector>

using firebase::Variant;

namespace {

constexpr int longestSentSide = 1200;
constexpr int jpegQuality = 80;

// Built on the first call and returned by reference: readResponse compares an iterator from one
// call with cend() from another, which is valid only within the same hash.
const QHash<QString, int> &featureTypesByGroup()
{
    static const QHash<QString, int> types{
        {QStringLiteral("jawline"), FaceFeature::Jawline},
        {QStringLiteral("left_eyebrow"), FaceFeature::LeftEyebrow},
        {QStringLiteral("right_eyebrow"), FaceFeature::RightEyebrow},
        {QStringLiteral("nose_bridge"), FaceFeature::NoseBridge},
        {QStringLiteral("nose_base"), FaceFeature::NoseBase},
        {QStringLiteral("left_eye"), FaceFeature::LeftEye},
        {QStringLiteral("right_eye"), FaceFeature::RightEye},
        {QStringLiteral("mouth_outer"), FaceFeature::MouthOuter},
        {QStringLiteral("mouth_inner"), FaceFeature::MouthInner},
    };
    return types;
}

// A member of a map, or null when it is absent.
Variant member(const Variant &map, const char *key)
{
    // The argument must already be known to be a map; the callers test is_map() first.
    const auto &members = map.map();
    const auto found = members.find(Variant(key));
    return found == members.end() ? Variant() : found->second;
}

// A missing member arrives here as null and so reads as false. Numbers are accepted as flags too:
// 1 and 0.5 are true, 0 is false.
bool toBool(const Variant &value)
{
    switch (value.type()) {
    case Variant::kTypeNull:
        return false;
    case Variant::kTypeInt64:
        return value.int64_value() != 0;
    case Variant::kTypeDouble:
        // NaN is not zero, so it counts as true.
        return value.double_value() != 0.0;
    case Variant::kTypeBool:
        return value.bool_value();
    default:
        return value.AsBool().bool_value();
    }
}

QLatin1String yesNo(bool value)
{
    return value ? QLatin1String("true") : QLatin1String("false");
}

// Null, lists and maps give no number rather than zero, so the caller can drop the value instead
// of placing a point or an edge at 0.
std::optional<double> toNumber(const Variant &value)
{
    switch (value.type()) {
    case Variant::kTypeInt64:
        return double(value.int64_value());
    case Variant::kTypeDouble:
        return value.double_value();
    case Variant::kTypeBool:
        return value.bool_value() ? 1.0 : 0.0;
    case Variant::kTypeMutableString:
        return value.AsDouble().double_value();
    default:
        return std::nullopt;
    }
}

std::optional<QPointF> scaledPoint(const Variant &x, const Variant &y, double sx, double sy)
{
    const std::optional<double> px = toNumber(x);
    const std::optional<double> py = toNumber(y);
    // One unreadable coordinate drops the whole point, so an x is not joined to the y of another
    // pair.
    if (!px || !py)
        return std::nullopt;
    return QPointF(*px * sx, *py * sy);
}

// A list of [x, y] pairs, or a flat list x0, y0, x1, y1, ...; the first element decides.
std::vector<QPointF> readPoints(const Variant &value, double sx, double sy)
{
    std::vector<QPointF> points;
    if (!value.is_vector())
        return points;
    const std::vector<Variant> &items = value.vector();
    if (!items.empty() && items.front().is_vector()) {
        for (const Variant &item : items) {
            // In the list of pairs, an element that is no list or is too short is passed over and
            // the rest are still read. Values after the second are ignored.
            if (!item.is_vector() || item.vector().size() < 2)
                continue;
            if (const auto point = scaledPoint(item.vector()[0], item.vector()[1], sx, sy))
                points.push_back(*point);
        }
        return points;
    }
    // Testing index + 1 leaves out an odd last value: 10, 20, 30 gives the single point (10, 20).
    // It also keeps an empty list from being read.
    for (size_t index = 0; index + 1 < items.size(); index += 2) {
        if (const auto point = scaledPoint(items[index], items[index + 1], sx, sy))
            points.push_back(*point);
    }
    return points;
}

} // namespace

FirebaseFeatureDetector::FirebaseFeatureDetector(QObject *parent)
    : QObject(parent)
{
}

FirebaseFeatureDetector::~FirebaseFeatureDetector() = default;

bool FirebaseFeatureDetector::busy() const
{
    return m_busy;
}

int FirebaseFeatureDetector::currentPhotoTag() const
{
    return m_currentPhotoTag;
}

void FirebaseFeatureDetector::requestFaceLandmarks(const QImage &photo, int photoTag)
{
    // This refusal does not go through fail(), which would clear m_busy and report the tag of the
    // running request instead of the refused one.
    if (m_busy) {
        emit detectionFailed(photoTag, QStringLiteral("Request already in progress. Please wait until the current "
                                                      "request is finished."));
        return;
    }
    // Set before detectionStarted is emitted, so a slot that asks for another photo from within
    // that signal is refused.
    m_busy = true;
    m_currentPhotoTag = photoTag;
    m_photoSize = photo.size();

    // The full-size photo never leaves the computer.
    const QImage sent = std::max(photo.width(), photo.height()) > longestSentSide
        ? photo.scaled(longestSentSide, longestSentSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : photo;
    // The size is read from the scaled image because readResponse needs what was really sent: a
    // 4000 x 3000 photo goes out as 1200 x 900, while an 800 x 600 one keeps its size.
    m_sentSize = sent.size();
    emit detectionStarted();

    // Without a cloud app there is no signed-in user either.
    firebase::App *app = firebase::App::GetInstance();
    firebase::functions::Functions *functions = app ? firebase::functions::Functions::GetInstance(app) : nullptr;
    firebase::auth::Auth *auth = app ? firebase::auth::Auth::GetAuth(app) : nullptr;
    if (functions)
        m_callable = functions->GetHttpsCallable("gmr-detectFaceLandmarks");
    // The order of the tests matters: auth is null without an app, so it is checked before its
    // user is read. The refusal comes after detectionStarted, so a listener sees a start followed
    // by a failure.
    if (!functions || !auth || !auth->current_user().is_valid()) {
        fail(QStringLiteral("User is not authorized."));
        return;
    }

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // A null photo fails here as well, since an image without pixels cannot be saved.
    if (!buffer.open(QIODevice::WriteOnly) || !sent.save(&buffer, "JPG", jpegQuality)) {
        qCWarning(lcGmr) << "Error saving image to buffer.";
        fail(QStringLiteral("Error encoding image."));
        return;
    }
    // The request carries text, not raw bytes, so the JPEG goes as Base64, which is a third
    // longer: 300,000 bytes become 400,000 characters.
    const Variant request(std::map<Variant, Variant>{{"imageData", jpeg.toBase64().toStdString()}});

    // The call completes on a cloud thread: only its outcome is read there; the detector may be
    // gone by the time it arrives on its own thread, which the hand-over tests.
    const FbHandOver handOver(this);
    m_callable.Call(request).OnCompletion(
        [handOver](const firebase::Future<firebase::functions::HttpsCallableResult> &done) {
            // Everything is copied out of the future before the hand-over, because the result
            // belongs to the future. A call that failed may have no result; data is then null, and
            // complete() looks at the error first.
            const int error = done.error();
            const QString message = FbBridge::messageOf(done);
            const Variant data = done.result() ? done.result()->data() : Variant();
            handOver.post([error, message, data](QObject *context) {
                if (auto *detector = qobject_cast<FirebaseFeatureDetector *>(context))
                    detector->complete(error, message, data);
            });
        });
}

void FirebaseFeatureDetector::fail(const QString &message)
{
    m_busy = false;
    emit detectionFailed(m_currentPhotoTag, message);
    m_currentPhotoTag = -1;
}

void FirebaseFeatureDetector::complete(int error, const QString &message, const Variant &data)
{
    if (error != 0) {
        fail(message);
        return;
    }
    // A call can succeed and still return something else. readResponse looks up members straight
    // away, so only a map may reach it.
    if (!data.is_map()) {
        fail(QStringLiteral("No result returned."));
        return;
    }
    m_busy = false;
    readResponse(data);
}

void FirebaseFeatureDetector::readResponse(const Variant &response)
{
    const bool hasFace = toBool(member(response, "hasFace"));
    const bool success = toBool(member(response, "success"));

    // Each axis has its own factor because the sent size is cut to whole pixels: 4000 x 3001 is
    // sent as 1200 x 900, which gives about 3.333 across and 3.334 down. A side below 1 takes the
    // factor 1 and avoids a division by zero.
    const double sx = m_sentSize.width() < 1 ? 1.0 : double(m_photoSize.width()) / m_sentSize.width();
    const double sy = m_sentSize.height() < 1 ? 1.0 : double(m_photoSize.height()) / m_sentSize.height();
    const QRectF wholePhoto = m_photoSize.isEmpty() ? QRectF() : QRectF(QPointF(0, 0), QSizeF(m_photoSize));
    QRectF rect = wholePhoto;
    QMap<int, FaceFeature> features;

    // Without success the box and landmarks are not read, yet hasFace still counts: success false
    // with hasFace true ends as a face with the whole photo as its rectangle and no features.
    if (success) {
        const Variant box = member(response, "boundingBox");
        if (box.is_map()) {
            const auto left = toNumber(member(box, "left"));
            const auto top = toNumber(member(box, "top"));
            const auto right = toNumber(member(box, "right"));
            const auto bottom = toNumber(member(box, "bottom"));
            if (left && top && right && bottom) {
                // The width comes from the difference of the edges, as QRectF takes a width and
                // not a right edge: left 100 and right 300 with sx 2.5 give x 250 and width 500.
                rect = QRectF(PixelCoordinate::truncated(*left * sx), PixelCoordinate::truncated(*top * sy),
                              PixelCoordinate::truncated((*right - *left) * sx),
                              PixelCoordinate::truncated((*bottom - *top) * sy));
            } else {
                qCDebug(lcGmr) << "BoundingBox is missing numeric edges, using full image.";
            }
        } else if (hasFace) {
            qCDebug(lcGmr) << "BoundingBox is not a map, using full image.";
        }

        const Variant landmarks = member(response, "landmarks");
        if (landmarks.is_map()) {
            for (const auto &[key, value] : landmarks.map()) {
                std::vector<QPointF> points = readPoints(value, sx, sy);
                if (points.empty() || !key.is_string())
                    continue;
                const QString group = QString::fromUtf8(key.string_value());
                // The name must match exactly. An unknown group is passed over and the other
                // groups are still used.
                const auto type = featureTypesByGroup().constFind(group);
                if (type == featureTypesByGroup().cend())
                    continue;
                // The points are a patient's facial geometry: they stay out of the log.
                qCDebug(lcGmr) << "Landmark: " << group << " points: " << points.size();
                FaceFeature feature;
                feature.setType(*type);
                feature.setPoints(std::move(points));
                // The map sorts by type code, so the order of the groups in the reply does not
                // affect the positions featureAt() uses.
                features.insert(*type, feature);
            }
        } else if (hasFace) {
            qCDebug(lcGmr) << "Landmarks missing or not a map; treating as optional.";
        }

        const Variant message = member(response, "message");
        if (message.is_string())
            qCDebug(lcGmr) << "Detection message:" << message.string_value();
    }

    // Catches a box whose edges are equal or swapped: left 300 and right 100 with sx 1 give a
    // width of -200. The whole photo is used then, or a null rectangle if the photo is empty.
    if (rect.width() <= 0 || rect.height() <= 0)
        rect = wholePhoto;

    FaceData result;
    // Landmarks that were read count as a face even if the reply says there is none.
    result.setHasFace(hasFace || !features.isEmpty());
    result.setFaceRect(rect);
    result.setFeatures(features);

    qCDebug(lcGmr) << "Detection result: "
                   << QStringLiteral("success? %1 hasFace? %2 features? %3 photo? %4x%5 detect? %6x%7")
                          .arg(yesNo(success))
                          .arg(yesNo(result.hasFace()))
                          .arg(result.featureCount())
                          .arg(m_photoSize.width())
                          .arg(m_photoSize.height())
                          .arg(m_sentSize.width())
                          .arg(m_sentSize.height());
    qCDebug(lcGmr) << "Bounding rect: " << result.faceRect();

    emit detectionFinished(m_currentPhotoTag, result.hasFace(), result);
    m_currentPhotoTag = -1;
}
