#include "GMCaseInfoFrame.h"

#include "BigAES.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// The payload is read in steps of this size, so that a length field beyond the end of the file
// never sizes a buffer.
constexpr qint64 readStep = 64 * 1024;

QByteArray readAtMost(QIODevice &device, qint64 length)
{
    QByteArray bytes;
    while (bytes.size() < length) {
        const QByteArray step = device.read(qMin(readStep, length - bytes.size()));
        if (step.isEmpty())
            break;
        bytes.append(step);
    }
    return bytes;
}

} // namespace

QByteArray GMCaseInfoFrame::encode(const QByteArray &json, const QByteArray &key)
{
    const QByteArray payload = BigAES::Encrypt(json, key);
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << magic << version << qint32(payload.size());
    stream.writeRawData(payload.constData(), int(payload.size()));
    return frame;
}

QByteArray GMCaseInfoFrame::decode(QIODevice &device, const QByteArray &key)
{
    // The header holds plain integers, whose encoding is the same in every stream version.
    QDataStream stream(&device);
    stream.setVersion(QDataStream::Qt_5_6);
    quint32 frameMagic = 0;
    stream >> frameMagic;
    if (frameMagic != magic)
        throw corruptMessage;

    qint32 frameVersion = 0;
    qint32 length = 0;
    stream >> frameVersion >> length;
    return BigAES::Decrypt(readAtMost(device, length), key);
}
