// libFuzzer target for case information: every input is read as a "caseInfo.dat" frame and as a
// plain document. A document goes through the case reader, the calibration and photo readers
// (itself, its "calibrationInfo" and each of its "photos") and, as text, through the gallery
// entry reader; whatever a reader made must come back unchanged from a second trip through its
// JSON form, and a record from a trip through its cloud form once one trip has taken it to what
// that form holds. A frame's text must survive a new frame.

#include "storage/GMAppConstants.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/GMCaseInfoFrame.h"
#include "storage/GMCaseMetadata.h"
#include "storage/GMCasePhoto.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>

namespace {

void silence(QtMsgType, const QMessageLogContext &, const QString &)
{
}

[[noreturn]] void trap(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

// Compared as text, where NaN and infinities all read "null".
QByteArray text(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// The first trip through the cloud form leaves what that form holds: guides that are no numbers
// become 0, text that UTF-8 cannot hold is replaced. A second trip must change nothing.
template <typename Record>
void checkCloudTrips(const Record &record, void (Record::*writeJson)(QJsonObject &) const,
                     const char *fault)
{
    Record once;
    once.readFromFirestore(record.writeToFirestore());
    Record twice;
    twice.readFromFirestore(once.writeToFirestore());
    QJsonObject onceJson;
    (once.*writeJson)(onceJson);
    QJsonObject twiceJson;
    (twice.*writeJson)(twiceJson);
    if (text(onceJson) != text(twiceJson))
        trap(fault);
}

void readCalibration(const QJsonObject &json)
{
    GMCaseCalibrationInfo first;
    first.fromJson(json);
    QJsonObject written;
    first.toJson(written);

    GMCaseCalibrationInfo second;
    second.fromJson(written);
    QJsonObject rewritten;
    second.toJson(rewritten);
    if (text(written) != text(rewritten))
        trap("A calibration record changed on its second trip through JSON");
    (void)first.scaleCalibrationMeasure(0);
    (void)first.mainPhotoRotation();
    checkCloudTrips(first, &GMCaseCalibrationInfo::toJson,
                    "A calibration record changed on its second trip through the cloud form");
}

void readPhoto(const QJsonObject &json)
{
    GMCasePhoto first;
    first.readFromJson(json);
    QJsonObject written;
    first.writeJson(written);

    GMCasePhoto second;
    second.readFromJson(written);
    QJsonObject rewritten;
    second.writeJson(rewritten);
    if (text(written) != text(rewritten))
        trap("A photo slot changed on its second trip through JSON");
    checkCloudTrips(first, &GMCasePhoto::writeJson,
                    "A photo slot changed on its second trip through the cloud form");
}

void readCase(const QJsonObject &json)
{
    GMCaseFile first;
    first.readFromJson(json);
    QJsonObject written;
    first.writeToJson(written);

    GMCaseFile second;
    second.readFromJson(written);
    QJsonObject rewritten;
    second.writeToJson(rewritten);
    if (text(written) != text(rewritten))
        trap("A case changed on its second trip through JSON");
}

void readGalleryEntry(const QByteArray &bytes)
{
    const GMCaseMetadata first(QString::fromUtf8(bytes));
    QJsonObject written;
    first.writeJson(written);

    const GMCaseMetadata second(QString::fromUtf8(text(written)));
    QJsonObject rewritten;
    second.writeJson(rewritten);
    if (text(written) != text(rewritten))
        trap("A gallery entry changed on its second trip through JSON");

    QString debugText;
    QDebug(&debugText) << &first;
}

void readDocument(const QByteArray &bytes)
{
    const QJsonObject document = QJsonDocument::fromJson(bytes).object();
    readCase(document);
    readCalibration(document);
    readPhoto(document);
    readCalibration(document.value(QStringLiteral("calibrationInfo")).toObject());
    for (const QJsonValue &photo : document.value(QStringLiteral("photos")).toArray())
        readPhoto(photo.toObject());
    readGalleryEntry(bytes);
}

void readFrame(const QByteArray &bytes)
{
    const QByteArray key = GMAppConstants::defaultCaseInfoKey();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QByteArray plaintext;
    try {
        plaintext = GMCaseInfoFrame::decode(buffer, key);
    } catch (const char *) {
        return;
    }
    if (plaintext.isEmpty())
        return;

    QBuffer again;
    again.setData(GMCaseInfoFrame::encode(plaintext, key));
    again.open(QIODevice::ReadOnly);
    if (GMCaseInfoFrame::decode(again, key) != plaintext)
        trap("A frame's text did not read back from a new frame");
    readDocument(plaintext);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(silence);
    // A case places its photo list on the application's thread.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readFrame(bytes);
    readDocument(bytes);
    return 0;
}
